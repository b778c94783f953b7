// Option labels and presets.
export const optionRows: readonly (readonly [string, string])[] = [
  ['0.5x', '0,5x'],
  ['0.75x', '0,75x'],
  ['1.25x', '1,25x'],
  ['1.5x', '1,5x'],
  [
    'Ultra performance: a third of the resolution, rebuilt by the upscaler. For 4K screens and modest cards.',
    "Ultra prestazioni: un terzo della risoluzione, ricostruita dall'upscaler. Per schermi 4K e schede modeste.",
  ],
  [
    'Performance: half the resolution, rebuilt by the upscaler.',
    "Prestazioni: metà della risoluzione, ricostruita dall'upscaler.",
  ],
  [
    'Balanced: a good compromise between sharpness and smoothness.',
    'Bilanciato: un buon compromesso tra nitidezza e fluidità.',
  ],
  [
    'Quality: almost indistinguishable from 100% with DLSS or FSR 3.1.',
    'Qualità: quasi indistinguibile dal 100% con DLSS o FSR 3.1.',
  ],
  [
    'Native resolution: the upscaler only does anti-aliasing (DLAA with DLSS).',
    "Risoluzione nativa: l'upscaler fa solo anti-aliasing (DLAA con DLSS).",
  ],
  [
    'Supersampling: the scene is drawn larger, then scaled down. Heavy.',
    'Supersampling: la scena è disegnata più grande, poi ridotta. Pesante.',
  ],
  [
    'Supersampling 2x: the sharpest image, for very powerful cards only.',
    "Supersampling 2x: l'immagine più nitida, solo per schede molto potenti.",
  ],
  ['Snapdragon GSR (edges)', 'Snapdragon GSR (bordi)'],
  ['Bilinear', 'Bilineare'],
  ['Built-in interpolator {n}x', 'Interpolatore integrato {n}x'],
  [
    'The sharpest image, for 1440p and 4K screens.',
    "L'immagine più nitida, per schermi 1440p e 4K.",
  ],
  [
    'Sharp and steady at 60 fps on almost any recent graphics card.',
    'Nitido e stabile a 60 fps su quasi ogni scheda video recente.',
  ],
  ['For laptops and entry-level graphics cards.', 'Per portatili e schede video di fascia bassa.'],
  [
    'Lowest latency: no frame generation, low-latency V-Sync.',
    'Latenza minima: niente frame generation, V-Sync a bassa latenza.',
  ],
  ['Quality', 'Qualità'],
  ['Balanced', 'Bilanciato'],
  ['Performance', 'Prestazioni'],
  ['Competitive', 'Competitivo'],
  ['Custom', 'Personalizzato'],
  ['aa|None', 'Nessuno'],
  ['framegen|Off', 'Spenta'],
];
