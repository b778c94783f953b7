// Serves a built page on 127.0.0.1 with the launcher's own serving rules: one trailing slash
// removed, percent escapes decoded, an empty path meaning /index.html, the ".html",
// "/index.html" and /index.html fallbacks, content types by kind, and on HTML documents the
// content security policy with 'self' and the hashes of every script file. The sample backend,
// which the page build writes beside the page (`<dist-folder>-sample`, see vite.config.ts), is
// served as if it were one of the page's files, as it is when the page runs outside the launcher.
// A test whose browser cannot run a script of its own before the page's (WebDriver) can have one
// served as a file of the page, which each HTML document loads first (`headScript`).
//
//   node tests/e2e/server.mjs [dist-folder] [port]
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const config = JSON.parse(readFileSync(join(here, '../../build-config.json'), 'utf8'));

const contentTypes = [
  ['.html', 'text/html'],
  ['.js', 'text/javascript'],
  ['.mjs', 'text/javascript'],
  ['.css', 'text/css'],
  ['.json', 'application/json'],
  ['.ttf', 'font/ttf'],
  ['.woff2', 'font/woff2'],
  ['.woff', 'font/woff'],
  ['.svg', 'image/svg+xml'],
  ['.png', 'image/png'],
  ['.ico', 'image/x-icon'],
  ['.txt', 'text/plain'],
];

function contentType(path) {
  return contentTypes.find(([ext]) => path.endsWith(ext))?.[1] ?? 'application/octet-stream';
}

function readTree(folder) {
  const files = new Map();
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      if (name.startsWith('.')) continue;
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else files.set('/' + relative(folder, path).split('\\').join('/'), readFileSync(path));
    }
  };
  walk(folder);
  return files;
}

function percentDecode(text) {
  return Buffer.from(
    text.replace(/%([0-9a-fA-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16))),
    'latin1',
  ).toString('utf8');
}

export function resolvePath(rawPath, exists) {
  const path = percentDecode(rawPath.endsWith('/') ? rawPath.slice(0, -1) : rawPath);
  if (path === '') return '/index.html';
  for (const candidate of [path, `${path}.html`, `${path}/index.html`]) {
    if (exists(candidate)) return candidate;
  }
  return '/index.html';
}

export function htmlPolicy(configured, hashes) {
  const directives = configured
    .split(';')
    .map((d) => d.trim())
    .filter((d) => d !== '');
  let at = directives.findIndex((d) => d.split(/\s+/)[0] === 'script-src');
  if (at < 0) {
    directives.push('script-src');
    at = directives.length - 1;
  }
  const sources = directives[at].split(/\s+/);
  for (const source of ["'self'", ...hashes]) if (!sources.includes(source)) sources.push(source);
  directives[at] = sources.join(' ');
  return directives.join('; ');
}

export function scriptHashes(files) {
  return [...files]
    .filter(([path]) => path.endsWith('.js'))
    .map(([, bytes]) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`);
}

// The path of the test's own script, one that no built page holds.
export const HEAD_SCRIPT_PATH = '/__qv-test-head.js';

// The document with a plain script that loads `HEAD_SCRIPT_PATH` before its own: a plain script
// runs as soon as it is parsed, the page's module scripts only after the document is.
function withHeadScript(html) {
  const text = html.toString('utf8');
  const at = text.indexOf('<script');
  const tag = `<script src="${HEAD_SCRIPT_PATH}"></script>\n    `;
  return at < 0 ? html : Buffer.from(text.slice(0, at) + tag + text.slice(at));
}

// `headScript`, when given, is asked at each request for the text of the test's own script; while
// it answers null, documents are served unchanged.
export async function startServer(folder, port = 0, { headScript } = {}) {
  const page = readTree(folder);
  if (!page.has('/index.html')) throw new Error(`${folder} holds no index.html`);
  // The policy hashes the page's own scripts, as the launcher hashes those it embeds; the sample
  // is served beside them (a page file wins), allowed by 'self'.
  const policy = htmlPolicy(config.contentSecurityPolicy, scriptHashes(page));
  const sample = `${folder}-sample`;
  const files = new Map([...(existsSync(sample) ? readTree(sample) : []), ...page]);
  const server = createServer((request, response) => {
    const rawPath = (request.url ?? '/').split(/[?#]/)[0];
    const head = headScript?.() ?? null;
    if (head !== null && rawPath === HEAD_SCRIPT_PATH) {
      // Its text changes from one test to the next under the same address.
      response.writeHead(200, { 'Content-Type': 'text/javascript', 'Cache-Control': 'no-store' });
      response.end(head);
      return;
    }
    const path = resolvePath(rawPath, (p) => files.has(p));
    const headers = { 'Content-Type': contentType(path), 'Access-Control-Allow-Origin': '*' };
    const html = path.endsWith('.html');
    if (html) headers['Content-Security-Policy'] = policy;
    response.writeHead(200, headers);
    response.end(html && head !== null ? withHeadScript(files.get(path)) : files.get(path));
  });
  await new Promise((done) => server.listen(port, '127.0.0.1', done));
  const { port: bound } = server.address();
  return {
    url: `http://127.0.0.1:${bound}`,
    policy,
    close: () => new Promise((done) => server.close(done)),
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const folder = resolve(process.argv[2] ?? join(here, '../../dist'));
  const served = await startServer(folder, Number(process.argv[3] ?? 8080));
  console.log(`serving ${folder} at ${served.url}`);
}
