import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../../src/lib/presets';

// Needs the backend's driver (ctest passes it in QV_DEV).
const driver = process.env.QV_DEV;

describe.skipIf(!driver)('the page defaults and the backend defaults', () => {
  it('agree except version, preset and room name', () => {
    const home = mkdtempSync(join(tmpdir(), 'qv-defaults-'));
    try {
      const out = execFileSync(driver!, ['invoke', 'get_settings', '{}'], {
        env: { ...process.env, HOME: home, QUORVAN_DATA_DIR: join(home, 'data') },
        encoding: 'utf8',
      });
      const backend = JSON.parse(out.split('\n')[0]);
      const page = structuredClone(defaultSettings) as Record<string, unknown> &
        typeof defaultSettings;
      expect(page.online.roomName).toBe('Stanza Quorvan');
      expect(backend.online.roomName).not.toBe(page.online.roomName);
      // The backend's reader lifts version 0 to 1 and an empty preset to "bilanciato".
      expect([backend.version, backend.preset]).toEqual([1, 'bilanciato']);
      expect({ ...backend, online: { ...backend.online, roomName: '' } }).toEqual({
        ...page,
        online: { ...page.online, roomName: '' },
      });
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});
