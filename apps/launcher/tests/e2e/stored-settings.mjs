// The settings record the end-to-end tests' fake shells hold: the backend's defaults, as the
// launcher stores them on a first start. tests/unit/e2e-settings.test.ts compares it with the
// page's defaults, so a setting added there and missing here fails by name.
export function storedSettings(overrides = {}) {
  const settings = {
    version: 1,
    setupDone: false,
    engine: 'compat',
    preset: 'bilanciato',
    paths: {
      gameFolder: '',
      base: '',
      update: '',
      dlc: [],
      prodKeys: '',
      titleKeys: '',
      firmware: '',
    },
    display: { fullscreen: true, vsync: 'fifo', aspect: '16:9', outputHeight: 1440 },
    image: {
      compatScale: 5,
      renderScale: 100,
      upscaler: 'fsr1',
      sharpness: 60,
      antiAliasing: 'smaa',
      anisotropy: '16x',
      hdr: false,
      hdrPaperWhite: 203,
      hdrPeak: 1000,
    },
    smoothness: { frameGen: 'off', multiplier: 2, flowScale: 0, hud: 'compact', speedLimit: true },
    advanced: {
      gpuAccuracy: 'high',
      asyncShaders: false,
      diskShaderCache: true,
      astcDecode: 'gpu',
      vramMode: 'aggressive',
      cpuAccuracy: 'auto',
    },
    audio: { volume: 80, muteInBackground: true, output: 'auto' },
    controls: { rumble: true, motion: true, players: 1, split60: false },
    online: {
      nickname: '',
      lobbyUrl: 'https://lobby.quorvan.dev',
      hostPort: 24872,
      maxPlayers: 8,
      password: '',
      roomName: 'Quorvan room',
      upnp: true,
    },
    system: { language: 'auto', region: 'eur' },
    native: { dlss: false },
    ui: { language: 'auto' },
  };
  return { ...settings, ...overrides };
}
