// The System page's component cards: which state line or button each card shows.
import type { ComponentsStatus, SystemInfo } from './types';

export const ENGINE_LOG_SHOWN = 120;

export type NativeCard = 'installed' | 'by-hand' | 'download';
export type DlssCard = 'ready' | 'needs-rtx' | 'unavailable' | 'download';
export type OnlineCard = 'linked' | 'installed' | 'download';

export function nativeCard(status: ComponentsStatus | null): NativeCard {
  if (status?.nativeEngine) return 'installed';
  if (status && !status.nativeDownloadable) return 'by-hand';
  return 'download';
}

// A missing NVIDIA card outweighs what the status says about building.
export function dlssCard(status: ComponentsStatus | null, system: SystemInfo | null): DlssCard {
  if (status?.dlssInstalled) return 'ready';
  if (!nvidiaGpu(system)) return 'needs-rtx';
  if (status && !status.dlssBuildable) return 'unavailable';
  return 'download';
}

export function onlineCard(status: ComponentsStatus | null): OnlineCard {
  if (status?.onlineEngine) return status.corvalisSignedIn ? 'linked' : 'installed';
  return 'download';
}

export function nvidiaGpu(system: SystemInfo | null) {
  return system?.gpus?.find((gpu) => gpu.vendor === 'nvidia') ?? null;
}

export function engineLogText(lines: readonly string[]): string {
  return lines.slice(-ENGINE_LOG_SHOWN).join('\n');
}

export function installedToast(name: string): string {
  switch (name) {
    case 'native':
      return 'Native engine installed';
    case 'dlss':
      return 'NVIDIA DLSS ready';
    case 'online':
      return 'Ryujinx Corvalis is ready';
    default:
      return 'Installed';
  }
}
