// A local update server for tests and benchmarks: its own certificate authority (made with openssl),
// HTTPS on 127.0.0.1 with a route table the test changes, a second HTTPS server whose authority the
// shell is not given, a plain HTTP server, and Ed25519 bundle keys made here. The shell under test is
// build/dovira-test, pointed at all this through its DOVIRA_TEST_* variables.
import { createServer as createHttps } from 'node:https';
import { createServer as createHttp } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createHash, generateKeyPairSync, sign } from 'node:crypto';

function openssl(dir, args) {
  execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
}

// A certificate authority and a server certificate for 127.0.0.1 signed by it.
function makeAuthority(dir, name) {
  openssl(dir, ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${name}-ca.key`, '-out', `${name}-ca.pem`,
    '-days', '2', '-subj', `/CN=Dovira Test ${name} CA`]);
  openssl(dir, ['req', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${name}-srv.key`, '-out', `${name}-srv.csr`,
    '-subj', '/CN=127.0.0.1']);
  writeFileSync(join(dir, `${name}-ext.cnf`), 'subjectAltName=IP:127.0.0.1\n');
  openssl(dir, ['x509', '-req', '-in', `${name}-srv.csr`, '-CA', `${name}-ca.pem`, '-CAkey', `${name}-ca.key`,
    '-CAcreateserial', '-out', `${name}-srv.pem`, '-days', '2', '-extfile', `${name}-ext.cnf`]);
  return { ca: join(dir, `${name}-ca.pem`), key: readFileSync(join(dir, `${name}-srv.key`)), cert: readFileSync(join(dir, `${name}-srv.pem`)) };
}

export function ed25519() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  return { key: raw.toString('base64'), sign: (bytes) => sign(null, Buffer.from(bytes), privateKey).toString('base64') };
}

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

const STICKY_MARK = '<!--dovira-sticky-page ';

// The built page relabelled as version v (the build writes the version into the page), with the
// sticky-note page it carries at its end relabelled too.
export function pageOf(builtIndex, v) {
  const relabel = (html) => html.replace('<meta name="dovira-version" content="2.6.0">', `<meta name="dovira-version" content="${v}">`);
  let html = relabel(builtIndex);
  const at = html.lastIndexOf(STICKY_MARK), end = html.lastIndexOf('-->');
  if (at >= 0 && end > at) {
    const sticky = relabel(Buffer.from(html.slice(at + STICKY_MARK.length, end), 'base64').toString());
    html = html.slice(0, at) + STICKY_MARK + Buffer.from(sticky).toString('base64') + html.slice(end);
  }
  return Buffer.from(html);
}

async function listen(server) {
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return server.address().port;
}

export async function startUpdateServer() {
  const dir = mkdtempSync(join(tmpdir(), 'dovira-upd-'));
  const good = makeAuthority(dir, 'good');
  const other = makeAuthority(dir, 'other');
  const routes = new Map();
  const kept = new Map();  // routes that reset() puts back
  const hits = [];
  const handler = (tag) => (req, res) => {
    hits.push({ server: tag, url: req.url, ua: req.headers['user-agent'] || '' });
    const route = routes.get(`${tag}:${req.url.split('?')[0]}`);
    if (!route) { res.writeHead(404).end(); return; }
    route(req, res);
  };
  const main = createHttps({ key: good.key, cert: good.cert }, handler('main'));
  const stranger = createHttps({ key: other.key, cert: other.cert }, handler('stranger'));
  const plain = createHttp(handler('plain'));
  for (const s of [main, stranger, plain]) s.keepAliveTimeout = 100;
  const ports = { main: await listen(main), stranger: await listen(stranger), plain: await listen(plain) };
  const bundleKey = ed25519();
  const srv = {
    dir, routes, hits, bundleKey, ports,
    base: `https://127.0.0.1:${ports.main}`,
    url: (tag, path) => `${tag === 'plain' ? 'http' : 'https'}://127.0.0.1:${ports[tag]}${path}`,
    caFile: good.ca,
    // Forgets every route but the kept ones.
    reset() {
      routes.clear();
      for (const [k, v] of kept) routes.set(k, v);
    },
    // A minisign key for shell packages (Debian's minisign) and shell manifests that offer nothing
    // newer than 1.0.0 on both channels, kept across reset(); answers the public key file's text.
    shellKey() {
      execFileSync('minisign', ['-G', '-W', '-f', '-p', 'key.pub', '-s', 'key.sec'], { cwd: dir, stdio: 'ignore' });
      for (const channel of ['stable', 'beta']) {
        srv.serve('main', `/update/shell-${channel}.json`, JSON.stringify({ version: '1.0.0', notes: '',
          platforms: { 'linux-x86_64': { url: srv.url('main', '/pkg'), signature: 'x' }, 'linux-aarch64': { url: srv.url('main', '/pkg'), signature: 'x' } } }));
        kept.set(`main:/update/shell-${channel}.json`, routes.get(`main:/update/shell-${channel}.json`));
      }
      return readFileSync(join(dir, 'key.pub'), 'utf8');
    },
    // Serves bytes (or a function (req, res)) at a path of one server.
    serve(tag, path, body, headers = {}) {
      routes.set(`${tag}:${path}`, typeof body === 'function' ? body : (req, res) => {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': Buffer.byteLength(body), ...headers });
        res.end(body);
      });
    },
    redirect(tag, path, location) {
      routes.set(`${tag}:${path}`, (req, res) => { res.writeHead(302, { location }).end(); });
    },
    manifest(m, channel = 'stable') { srv.serve('main', `/update/content-${channel}.json`, typeof m === 'string' ? m : JSON.stringify(m)); },
    // A manifest and its bundle: the bytes are signed with the configured key unless told otherwise.
    offer(version, bytes, { key = bundleKey, path = `/b/${version}.html`, extra = {} } = {}) {
      srv.serve('main', path, bytes);
      srv.manifest({ version, url: srv.url('main', path), sha256: sha256(bytes), sig: key.sign(bytes), size: bytes.length, ...extra });
    },
    env(extra = {}) {
      return {
        DOVIRA_TEST_UPDATE_BASE_URL: srv.base + '/update',
        DOVIRA_TEST_BUNDLE_PUBKEY: bundleKey.key,
        DOVIRA_TEST_CA_FILE: good.ca,
        DOVIRA_TEST_SHELL_VERSION: '1.0.0',
        ...extra,
      };
    },
    close() { for (const s of [main, stranger, plain]) { s.closeAllConnections?.(); s.close(); } },
  };
  return srv;
}
