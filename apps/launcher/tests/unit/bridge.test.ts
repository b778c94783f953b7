import { afterEach, describe, expect, it, vi } from 'vitest';

// The bridge decides once, when first evaluated, whether the shell's global is there.
async function loadBridge(global: Record<string, unknown> | null) {
  vi.resetModules();
  const fakeWindow: Record<string, unknown> = {
    addEventListener: vi.fn(),
    removeEventListener: vi.fn(),
    open: vi.fn(),
    location: { search: '' },
  };
  if (global) fakeWindow.__QUORVAN__ = global;
  vi.stubGlobal('window', fakeWindow);
  return { bridge: await import('../../src/lib/bridge'), fakeWindow };
}

afterEach(() => vi.unstubAllGlobals());

function recordingShell(dialogAnswer: unknown = null) {
  const calls: [string, unknown][] = [];
  return {
    calls,
    global: {
      invoke: async (command: string, args: unknown) => {
        calls.push([command, args]);
        if (command === 'save_settings')
          throw 'save_settings: settings.audio.volume: not a whole number';
        return null;
      },
      listen: async () => () => {},
      pickPath: async (options: unknown) => {
        calls.push(['dialog', options]);
        return dialogAnswer;
      },
      openUrl: async (url: string) => calls.push(['open', url]),
      window: { minimize: async () => calls.push(['minimize', null]) },
    },
  };
}

describe('inside the shell', () => {
  it('sends every facade command with its argument object', async () => {
    const shell = recordingShell();
    const { bridge } = await loadBridge(shell.global);
    expect(bridge.isDesktopShell).toBe(true);
    const { backend } = bridge;
    await backend.launch('compat');
    await backend.launch('compat', null);
    await backend.launch('compat', { address: '198.51.100.2', port: 24872, password: '' });
    await backend.stopEngine();
    await backend.setModEnabled('Kart HD', false);
    await backend.readLog();
    await backend.openFolder('logs');
    expect(shell.calls).toEqual([
      ['launch', { engine: 'compat', room: null }],
      ['launch', { engine: 'compat', room: null }],
      [
        'launch',
        { engine: 'compat', room: { address: '198.51.100.2', port: 24872, password: '' } },
      ],
      ['stop_engine', {}],
      ['set_mod_enabled', { name: 'Kart HD', enabled: false }],
      ['read_log', { which: 'launcher' }],
      ['open_folder', { which: 'logs' }],
    ]);
  });

  it('sends, from its methods together, each command of its table once with exactly its keys', async () => {
    const shell = recordingShell();
    const { bridge } = await loadBridge(shell.global);
    const sent: Record<string, string[]> = {};
    for (const [method, call] of Object.entries(bridge.backend)) {
      shell.calls.length = 0;
      await (call as (...args: unknown[]) => Promise<unknown>)(
        ...Array(call.length).fill('x'),
      ).catch(() => {});
      expect(shell.calls, method).toHaveLength(1);
      const [[command, args]] = shell.calls;
      expect(sent, `${method} sends ${command}, sent already`).not.toHaveProperty([command]);
      sent[command] = Object.keys(args as object).sort();
    }
    const problems: string[] = [];
    for (const [command, keys] of Object.entries(bridge.COMMANDS)) {
      const want = [...keys].sort().join(', ');
      if (!(command in sent)) problems.push(`${command}: declared, sent by no method`);
      else if (sent[command].join(', ') !== want)
        problems.push(`${command}: sends [${sent[command].join(', ')}], declared [${want}]`);
    }
    for (const command of Object.keys(sent))
      if (!(command in bridge.COMMANDS)) problems.push(`${command}: sent, not declared`);
    expect(problems).toEqual([]);
  });

  it('passes a rejection on as the backend text itself', async () => {
    const { bridge } = await loadBridge(recordingShell().global);
    await expect(bridge.backend.saveSettings({} as never)).rejects.toBe(
      'save_settings: settings.audio.volume: not a whole number',
    );
  });

  it.each([
    ['/games/mk8d', '/games/mk8d'],
    [['/a', '/b'], null],
    [null, null],
    [undefined, null],
  ])('a dialog answering %j gives %j, always single selection', async (answer, expected) => {
    const shell = recordingShell(answer);
    const { bridge } = await loadBridge(shell.global);
    const filters = [{ name: 'Keys', extensions: ['keys'] }];
    expect(await bridge.pickPath({ title: 'Select prod.keys', filters })).toBe(expected);
    expect(shell.calls).toEqual([
      [
        'dialog',
        {
          directory: false,
          multiple: false,
          title: 'Select prod.keys',
          filters,
          defaultPath: undefined,
        },
      ],
    ]);
  });
});

describe('outside the shell', () => {
  it('has no dialog, opens links without the opener, and listens to window events', async () => {
    const { bridge, fakeWindow } = await loadBridge(null);
    expect(bridge.isDesktopShell).toBe(false);
    expect(await bridge.pickPath({ directory: true })).toBeNull();
    await bridge.openExternal('https://example.org/');
    expect(fakeWindow.open).toHaveBeenCalledWith('https://example.org/', '_blank', 'noopener');
    const handler = vi.fn();
    const stop = await bridge.listenEvent('engine://log', handler);
    const [[name, listener]] = (fakeWindow.addEventListener as ReturnType<typeof vi.fn>).mock.calls;
    expect(name).toBe('engine://log');
    listener({ detail: 'a line' });
    expect(handler).toHaveBeenCalledWith('a line');
    stop();
    expect(fakeWindow.removeEventListener).toHaveBeenCalledWith('engine://log', listener);
  });
});
