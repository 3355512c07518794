// Writes the metadata of tm-grammars' index.js (name, display name, scope,
// aliases, licence, embedded grammars) as JSON for gen_grammars.py.
import { writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [dir, out] = process.argv.slice(2);
const { grammars, injections } = await import(pathToFileURL(`${dir}/index.js`).href);
const rows = [...grammars, ...(injections ?? [])].map((g) => ({
  name: g.name,
  displayName: g.displayName ?? g.name,
  scopeName: g.scopeName,
  aliases: g.aliases ?? [],
  license: g.license ?? null,
  embedded: g.embedded ?? [],
}));
writeFileSync(out, JSON.stringify(rows, null, 1));
