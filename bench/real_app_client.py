"""The single-page web client of the real-application benchmark, generated at run time.

A few megabytes of ES modules that look like an application's code (classes, closures, string
tables, data tables), most of which is only parsed, as in a real client, and some run at start:
every module's init() builds a few objects and registers handlers. The page keeps a few hundred
DOM nodes that a timer refreshes every second, a WebSocket to /socket whose pushed messages it
applies to the DOM, and a focused text field. Once the modules have run and the first message is
on the page it reports {who, ready, modules} (wall-clock milliseconds) to /__report.

generate(modules, module_bytes, seed) gives {path: (content type, text)}; same arguments, same
text. Standard library only.
"""

import random

SYLLABLES = ("ca", "lo", "mi", "ter", "van", "el", "pro", "fes", "seur", "cours", "not", "ex",
             "am", "de", "voir", "cla", "sse", "le", "çon", "ré", "vi", "sion", "ca", "hier",
             "gra", "phe", "ma", "thé", "tique", "his", "toi", "re", "geo", "phy", "si", "que")
WORDS = ("le", "la", "les", "un", "une", "des", "cours", "devoir", "note", "élève",
         "professeur", "classe", "semaine", "rendu", "sujet", "chapitre", "exercice",
         "correction", "calendrier", "message", "groupe", "examen", "fichier", "à", "de",
         "pour", "avec", "sans", "nouveau", "modifié", "envoyé", "lu", "en retard", "demain",
         "aujourd'hui", "vendredi", "lundi", "mathématiques", "histoire", "physique", "anglais")


class _Names:
    def __init__(self, rng):
        self.rng = rng
        self.used = set()

    def word(self, parts=(2, 3)):
        while True:
            text = "".join(self.rng.choice(SYLLABLES) for _ in range(self.rng.randint(*parts)))
            text = text.replace("é", "e").replace("è", "e").replace("ç", "c")
            if text not in self.used:
                self.used.add(text)
                return text

    def camel(self):
        first = self.word()
        return first + self.word((1, 2)).capitalize()

    def type_name(self):
        return self.word().capitalize() + self.rng.choice(
            ("Store", "View", "Model", "Service", "Controller", "Cache", "Queue", "Formatter",
             "Schedule", "Filter"))


def _phrase(rng, words=(3, 9)):
    text = " ".join(rng.choice(WORDS) for _ in range(rng.randint(*words)))
    return text.replace("\\", "").replace("'", "\\'")


def _string_table(rng, names, entries):
    lines = [f"  {names.camel()}: '{_phrase(rng)}'," for _ in range(entries)]
    return "export const MESSAGES = Object.freeze({\n" + "\n".join(lines) + "\n});\n"


def _data_table(rng, rows):
    lines = []
    for i in range(rows):
        lines.append(f"  {{id: {rng.randint(1, 99999)}, code: '{_phrase(rng, (1, 2))}', "
                     f"weight: {rng.random():.4f}, flags: 0x{rng.getrandbits(12):03x}, "
                     f"day: {i % 7}}},")
    return "const ROWS = [\n" + "\n".join(lines) + "\n];\n"


def _method(rng, names, name):
    """A method body of real-looking work: a loop over an array, string building, a Map."""
    a, b, c = names.word(), names.word(), names.word()
    kind = rng.randrange(4)
    if kind == 0:
        body = (f"    const {a} = [];\n"
                f"    for (const {b} of this.items) {{\n"
                f"      if (({b}.flags & 0x{rng.getrandbits(8):02x}) !== 0 && {b}.weight > "
                f"{rng.random():.3f}) {{\n"
                f"        {a}.push({{...{b}, label: MESSAGES[{b}.code] || {b}.code}});\n"
                f"      }}\n"
                f"    }}\n"
                f"    return {a}.sort((x, y) => x.weight - y.weight);\n")
    elif kind == 1:
        body = (f"    let {a} = '';\n"
                f"    for (let {b} = 0; {b} < {c}.length; {b}++) {{\n"
                f"      {a} += {b} ? ', ' + String({c}[{b}]) : String({c}[{b}]);\n"
                f"    }}\n"
                f"    this.cache.set('{name}', {a});\n"
                f"    return {a}.length > {rng.randint(10, 200)} ? {a}.slice(0, "
                f"{rng.randint(10, 200)}) + '…' : {a};\n")
        return f"  {name}({c}) {{\n{body}  }}\n"
    elif kind == 2:
        body = (f"    const {a} = new Map();\n"
                f"    for (const {b} of this.items) {{\n"
                f"      const {c} = {b}.day * {rng.randint(2, 50)} + ({b}.id % "
                f"{rng.randint(3, 17)});\n"
                f"      {a}.set({c}, ({a}.get({c}) || 0) + {b}.weight);\n"
                f"    }}\n"
                f"    return Array.from({a}.entries()).filter(([, w]) => w > "
                f"{rng.random():.2f});\n")
    else:
        body = (f"    if (!this.listeners.has('{name}')) return 0;\n"
                f"    let {a} = 0;\n"
                f"    this.listeners.get('{name}').forEach(({b}) => {{\n"
                f"      try {{ {a} += {b}(this.state) ? 1 : 0; }} catch ({c}) {{ "
                f"this.errors.push({c}); }}\n"
                f"    }});\n"
                f"    return {a};\n")
    return f"  {name}() {{\n{body}  }}\n"


def _class(rng, names, cls):
    methods = [names.camel() for _ in range(rng.randint(6, 10))]
    parts = [f"export class {cls} {{\n",
             "  constructor(items, state = {}) {\n"
             "    this.items = items;\n"
             "    this.state = state;\n"
             "    this.cache = new Map();\n"
             "    this.listeners = new Map();\n"
             "    this.errors = [];\n"
             "  }\n",
             "  on(name, listener) {\n"
             "    if (!this.listeners.has(name)) this.listeners.set(name, new Set());\n"
             "    this.listeners.get(name).add(listener);\n"
             "    return () => this.listeners.get(name).delete(listener);\n"
             "  }\n"]
    parts += [_method(rng, names, m) for m in methods]
    parts.append("}\n")
    return "".join(parts), methods


def _closure_factory(rng, names):
    name, counter, limit = names.camel(), names.word(), names.word()
    return (f"export function {name}({limit} = {rng.randint(5, 500)}) {{\n"
            f"  let {counter} = 0;\n"
            f"  const seen = new Set();\n"
            f"  return {{\n"
            f"    next(value) {{\n"
            f"      {counter} = ({counter} + {rng.randint(1, 9)}) % {limit};\n"
            f"      if (seen.has(value)) return false;\n"
            f"      seen.add(value);\n"
            f"      return {counter} < {limit} / {rng.randint(2, 4)};\n"
            f"    }},\n"
            f"    get size() {{ return seen.size; }},\n"
            f"    reset() {{ {counter} = 0; seen.clear(); }},\n"
            f"  }};\n"
            f"}}\n"), name


def _module(rng, index, imports, size):
    names = _Names(rng)
    parts = [f"// Module {index}: generated.\n"]
    for dependency in imports:
        parts.append(f"import * as m{dependency} from './m{dependency:02d}.js';\n")
    parts.append(_string_table(rng, names, 120))
    parts.append(_data_table(rng, 60))
    classes, factories = [], []
    while sum(map(len, parts)) < size:
        if rng.random() < 0.7:
            cls = names.type_name()
            text, methods = _class(rng, names, cls)
            classes.append((cls, methods))
        else:
            text, name = _closure_factory(rng, names)
            factories.append(name)
        parts.append(text)
    # What runs at start: a few of the module's objects and one call each, as an application
    # wires its stores and views; the rest is only parsed.
    init = ["export function init(registry) {\n"]
    for cls, methods in classes[:4]:
        init.append(f"  const {cls[0].lower() + cls[1:]} = new {cls}(ROWS, registry.state);\n")
        method = methods[0]
        init.append(f"  registry.add('{cls}', {cls[0].lower() + cls[1:]}, "
                    f"{cls[0].lower() + cls[1:]}.{method}([1, 2, 3]));\n")
    for name in factories[:2]:
        init.append(f"  registry.add('{name}', {name}(), null);\n")
    for dependency in imports:
        init.append(f"  registry.use(m{dependency}.MESSAGES);\n")
    init.append("}\n")
    parts.append("".join(init))
    return "".join(parts)


MAIN_JS = """// The application: its modules, the page it keeps up to date, its socket.
@IMPORTS@
const modules = [@NAMES@];
const params = new URLSearchParams(location.search);
const WHO = params.get('who') || 'shell';

class Registry {
  constructor() {
    this.state = {user: 'élève', week: 1};
    this.entries = new Map();
    this.tables = 0;
  }
  add(name, object, first) { this.entries.set(name, {object, first}); }
  use(table) { this.tables += Object.keys(table).length; }
}
const registry = new Registry();
for (const module of modules) module.init(registry);
const modulesDone = performance.timeOrigin + performance.now();

const AUTHORS = ['Mme Durand', 'M. Petit', 'Mme Leroy', 'M. Moreau', 'Mme Fournier'];
const SUBJECTS = ['Mathématiques', 'Histoire', 'Physique', 'Anglais', 'Français', 'SVT'];
const main = document.getElementById('app');
const header = main.appendChild(document.createElement('header'));
const clock = header.appendChild(document.createElement('time'));
const unread = header.appendChild(document.createElement('span'));
const search = header.appendChild(document.createElement('input'));
search.placeholder = 'Rechercher un cours, un devoir…';
const feed = main.appendChild(document.createElement('ul'));
const started = Date.now();
function row(title, author, at) {
  const item = document.createElement('li');
  for (const [name, text] of [['title', title], ['author', author], ['when', ''],
                              ['badge', '•']]) {
    const span = item.appendChild(document.createElement('span'));
    span.className = name;
    span.textContent = text;
  }
  item.dataset.at = at;
  return item;
}
for (let i = 0; i < 60; i++) {
  feed.appendChild(row(SUBJECTS[i % SUBJECTS.length] + ' : devoir ' + (i + 1),
                       AUTHORS[i % AUTHORS.length], started - i * 95000));
}
const week = main.appendChild(document.createElement('table'));
for (let h = 0; h < 10; h++) {
  const tr = week.appendChild(document.createElement('tr'));
  for (let d = 0; d < 6; d++) {
    tr.appendChild(document.createElement('td')).textContent = SUBJECTS[(h + d) % 6];
  }
}
function ago(ms) {
  const s = Math.floor(ms / 1000);
  return s < 60 ? 'il y a ' + s + ' s' : s < 3600 ? 'il y a ' + Math.floor(s / 60) + ' min'
                                                  : 'il y a ' + Math.floor(s / 3600) + ' h';
}
let tick = 0;
function refresh() {
  const now = Date.now();
  clock.textContent = new Date(now).toLocaleTimeString('fr-FR');
  for (const item of feed.children) item.children[2].textContent = ago(now - item.dataset.at);
  const cells = week.getElementsByTagName('td');
  cells[tick % cells.length].classList.remove('now');
  tick++;
  cells[tick % cells.length].classList.add('now');
}
refresh();
setInterval(refresh, 1000);
search.focus();

let reported = false;
const socket = new WebSocket('wss://' + location.host + '/socket');
socket.onmessage = (event) => {
  const message = JSON.parse(event.data);
  unread.textContent = message.unread + ' non lus';
  feed.insertBefore(row(message.item.title, message.item.author, message.sent),
                    feed.firstChild);
  feed.lastChild.remove();
  if (!reported) {
    reported = true;
    fetch('/__report', {method: 'POST', headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({who: WHO, ready: performance.timeOrigin + performance.now(),
                            modules: modulesDone, focused: document.hasFocus(),
                            entries: registry.entries.size, tables: registry.tables})});
  }
};
for (const type of ['focus', 'blur']) {
  addEventListener(type, () => fetch('/__report', {method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({who: WHO, focus: type, active: document.activeElement === search})}));
}
"""

INDEX_HTML = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Torvanel</title>
<style>
body { font: 14px sans-serif; margin: 0; }
header { display: flex; gap: 1em; padding: .5em 1em; background: #234; color: white; }
input { flex: 1; }
li { display: flex; gap: 1em; padding: .2em 1em; }
.when { color: #666; } td { padding: 0 .5em; } td.now { background: #fd8; }
</style>
<script type="module" src="/app/main.js"></script>
</head><body><main id="app"></main></body></html>
"""


def generate(modules=60, module_bytes=86 * 1024, seed=23):
    """{path: (content type, text)} of the page at "/" and its modules under /app/."""
    rng = random.Random(seed)
    core = max(1, modules // 6)  # the first modules are the core the features import
    files = {}
    for index in range(modules):
        if index < core:
            imports = sorted(rng.sample(range(index), min(index, 2)))
        else:
            imports = sorted(set(rng.sample(range(core), min(core, 3)) +
                                 ([rng.randrange(core, index)] if index > core else [])))
        files[f"/app/m{index:02d}.js"] = ("text/javascript", _module(rng, index, imports,
                                                                      module_bytes))
    main = MAIN_JS.replace("@IMPORTS@", "\n".join(
        f"import * as m{i} from './m{i:02d}.js';" for i in range(modules)))
    main = main.replace("@NAMES@", ", ".join(f"m{i}" for i in range(modules)))
    files["/app/main.js"] = ("text/javascript", main)
    files["/"] = ("text/html; charset=utf-8", INDEX_HTML)
    return files
