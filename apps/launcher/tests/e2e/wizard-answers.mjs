// The answers of the game content commands that the wizard's tests give through a fake shell: a
// folder's scan, a keys report and a firmware report, each for the path it names.
export const scanOf = (folder, { update = true, note = null, problems = [] } = {}) => ({
  folder,
  base: {
    path: `${folder}/base.nsp`,
    fileName: 'base.nsp',
    container: 'nsp',
    titleId: '0100152000022000',
    kind: 'base',
    version: 0,
    displayVersion: null,
    solid: false,
    size: 1073741824,
    note: null,
  },
  update: update
    ? {
        path: `${folder}/update.nsp`,
        fileName: 'update.nsp',
        container: 'nsp',
        titleId: '0100152000022800',
        kind: 'update',
        version: 1507328,
        displayVersion: '4.0.1',
        solid: false,
        size: 2147483648,
        note,
      }
    : null,
  dlc: [],
  others: [],
  problems,
});
export const keysReport = (path, ok = true) => ({
  path,
  ok,
  count: 180,
  hasHeaderKey: true,
  maxMasterKeyRevision: ok ? 3 : null,
  missingRequired: ok ? [] : ['titlekek_00'],
  titleKeysPath: null,
  titleKeysCount: null,
});
export const firmwareReport = (path) => ({
  path,
  ok: true,
  ncaCount: 200,
  versionHint: null,
  isZip: true,
});
