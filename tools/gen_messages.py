#!/usr/bin/env python3
"""Builds the typed message catalogue from the message tables.

    gen_messages.py TABLES_DIR OUT_DIR

TABLES_DIR holds one folder per locale with *.msg files; OUT_DIR receives
l10n/app_localizations.hpp, app_localizations.cpp and app_localizations_samples.cpp.
Every message is parsed here, once, into segment arrays; the program only walks them.
Any problem in a table stops the build with "file:line: message".
"""

import os
import re
import sys

SITE = "quillet.app"

# Locale folders, in the order of the catalogue's tables.
REQUIRED = ["en", "da", "de", "es", "fi", "fr", "it", "nb", "nl", "pl", "pt_BR", "pt_PT", "ru", "sv"]
OVERLAYS = {"en_GB": "en", "fr_CA": "fr"}
FOLDERS = REQUIRED + list(OVERLAYS)

# Every table of the catalogue: (locale name, class name, base class, source).
TABLES = [
    ("en", "AppLocalizationsEn", "AppLocalizations"),
    ("en_GB", "AppLocalizationsEnGb", "AppLocalizationsEn"),
    ("da", "AppLocalizationsDa", "AppLocalizations"),
    ("de", "AppLocalizationsDe", "AppLocalizations"),
    ("es", "AppLocalizationsEs", "AppLocalizations"),
    ("fi", "AppLocalizationsFi", "AppLocalizations"),
    ("fr", "AppLocalizationsFr", "AppLocalizations"),
    ("fr_CA", "AppLocalizationsFrCa", "AppLocalizationsFr"),
    ("it", "AppLocalizationsIt", "AppLocalizations"),
    ("nb", "AppLocalizationsNb", "AppLocalizations"),
    ("nl", "AppLocalizationsNl", "AppLocalizations"),
    ("pl", "AppLocalizationsPl", "AppLocalizations"),
    ("pt", "AppLocalizationsPt", "AppLocalizations"),
    ("pt_BR", "AppLocalizationsPtBr", "AppLocalizationsPt"),
    ("pt_PT", "AppLocalizationsPtPt", "AppLocalizationsPt"),
    ("ru", "AppLocalizationsRu", "AppLocalizations"),
    ("sv", "AppLocalizationsSv", "AppLocalizations"),
]

# Plural rules by locale (the letters name the rule sets of the formatter).
RULE = {"da": "A", "de": "A", "en": "A", "en_GB": "A", "fi": "A", "nb": "A", "nl": "A", "sv": "A",
        "es": "B", "it": "B", "pt": "B", "pt_BR": "B", "pt_PT": "B",
        "fr": "C", "fr_CA": "C",
        "pl": "D", "ru": "E"}
CATEGORIES = {"A": ["one", "other"], "B": ["one", "many", "other"], "C": ["one", "many", "other"],
              "D": ["one", "few", "many", "other"], "E": ["one", "few", "many", "other"]}
FORM_ORDER = ["zero", "one", "two", "few", "many", "other"]
EXACT = {"zero", "one", "two"}
# Locales whose one category holds more numbers than 1 (0 in rule C, 21, 31 … in rule E): their
# one form must show the count, not a literal 1. A zero form takes 0 away from rule C's one form;
# nothing takes 21 away from Russian's. Portuguese (pt, pt_BR, pt_PT) puts 1 alone in its one form.
ONE_NOT_ONLY_ONE = {"fr": "zero", "fr_CA": "zero", "ru": "never"}

TYPES = {"String": "std::string_view", "int": "long long", "double": "double"}
SIGNATURE_LETTER = {"String": "s", "int": "i", "double": "d"}
CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto if inline
int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public register
reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch template this
thread_local throw true try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
xor_eq""".split())
RESERVED_KEYS = {"localeName", "render", "keyCount", "keyName"}

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
KEY = re.compile(r"[a-z][A-Za-z0-9]*\Z")
LINE = re.compile(r"\s*([A-Za-z_][A-Za-z0-9_]*)\s*(\(([^()]*)\))?\s*=\s*(\".*)\Z")
LONE_ONE = re.compile(r"(?<![0-9])1(?![0-9]|[.,][0-9])")


class TableError(Exception):
    pass


# Faults found so far: the tables are read and checked to the end, so that one run lists them all.
ERRORS = []


class collecting:
    """Records a TableError raised inside the block and carries on."""

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is TableError:
            ERRORS.append(str(value))
            return True
        return False


def fail(where, message):
    raise TableError("%s: %s" % (where, message))


class Message:
    """A key's text in one locale: the parsed tree and where it was written."""

    def __init__(self, key, where, tree, file_name):
        self.key = key
        self.where = where
        self.tree = tree
        self.file_name = file_name


# ---------------------------------------------------------------- reading


def unquote(text, where):
    """The literal after '=': "…" with \\" \\n \\\\ escapes, nothing after the closing quote."""
    if not text.startswith('"'):
        fail(where, 'the text must start with a double quote')
    out = []
    i = 1
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text):
                fail(where, "a backslash ends the line")
            n = text[i + 1]
            if n == '"':
                out.append('"')
            elif n == "n":
                out.append("\n")
            elif n == "\\":
                out.append("\\")
            else:
                fail(where, "unknown escape \\%s (only \\\", \\n and \\\\ exist)" % n)
            i += 2
            continue
        if c == '"':
            rest = text[i + 1:].strip()
            if rest:
                fail(where, "unexpected text after the closing quote: %r" % rest)
            return "".join(out)
        out.append(c)
        i += 1
    fail(where, "the text has no closing double quote")


def parse_message(text, where):
    """Parses the message notation into a list of nodes:
    ("text", s) | ("arg", name) | ("plural", name, [(form, nodes)]) | ("select", name, [(value, nodes)])."""
    pos = 0

    def nodes_until(closing):
        nonlocal pos
        nodes = []
        buf = []
        while pos < len(text):
            c = text[pos]
            if c == "}":
                if not closing:
                    fail(where, "unmatched '}' at character %d" % (pos + 1))
                break
            if c == "{":
                if buf:
                    nodes.append(("text", "".join(buf)))
                    buf = []
                pos += 1
                nodes.append(placeholder())
                continue
            buf.append(c)
            pos += 1
        else:
            if closing:
                fail(where, "a form is not closed with '}'")
        if buf:
            nodes.append(("text", "".join(buf)))
        return nodes

    def placeholder():
        nonlocal pos
        end = pos
        while end < len(text) and text[end] not in "{},":
            end += 1
        name = text[pos:end].strip()
        if not IDENT.match(name):
            fail(where, "bad placeholder name %r" % text[pos:end])
        if end >= len(text):
            fail(where, "placeholder {%s is not closed" % name)
        if text[end] == "}":
            pos = end + 1
            return ("arg", name)
        if text[end] != ",":
            fail(where, "unexpected '%s' in placeholder {%s" % (text[end], name))
        end2 = text.find(",", end + 1)
        if end2 < 0:
            fail(where, "placeholder {%s, …} lacks its kind" % name)
        kind = text[end + 1:end2].strip()
        if kind not in ("plural", "select"):
            fail(where, "unknown kind %r in {%s, …} (plural or select)" % (kind, name))
        pos = end2 + 1
        cases = []
        while True:
            while pos < len(text) and text[pos] == " ":
                pos += 1
            if pos >= len(text):
                fail(where, "{%s, %s, …} is not closed" % (name, kind))
            if text[pos] == "}":
                pos += 1
                break
            start = pos
            while pos < len(text) and text[pos] not in "{} ":
                pos += 1
            value = text[start:pos]
            while pos < len(text) and text[pos] == " ":
                pos += 1
            if not value or pos >= len(text) or text[pos] != "{":
                fail(where, "{%s, %s, …}: expected a case and its text in braces" % (name, kind))
            pos += 1
            body = nodes_until(True)
            pos += 1  # the closing brace of the case
            if any(v == value for v, _ in cases):
                fail(where, "{%s, %s, …}: case %r given twice" % (name, kind, value))
            cases.append((value, body))
        if not any(v == "other" for v, _ in cases):
            fail(where, "{%s, %s, …} has no 'other' case" % (name, kind))
        return (kind, name, cases)

    nodes = nodes_until(False)
    return nodes


def parse_signature(sig, where):
    params = []
    if sig.strip() == "":
        fail(where, "empty parentheses: a key without parameters is written without them")
    for part in sig.split(","):
        bits = part.split()
        if len(bits) != 2:
            fail(where, "bad parameter %r (write 'Type name')" % part.strip())
        typ, name = bits
        if typ not in TYPES:
            fail(where, "unknown parameter type %r (String, int or double)" % typ)
        if not IDENT.match(name):
            fail(where, "bad parameter name %r" % name)
        if any(n == name for _, n in params):
            fail(where, "parameter %r given twice" % name)
        if name == "site":
            fail(where, "{site} is the product's web address, not a parameter name")
        params.append((typ, name))
    return params


def read_tables(root):
    """{locale: {key: Message}} and {key: (params, where)} from the en signatures."""
    found = sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)))
    for d in found:
        if d not in FOLDERS:
            fail(os.path.join(root, d), "unknown locale folder (expected one of %s)" % " ".join(FOLDERS))
    tables = {}
    signatures = {}
    for loc in FOLDERS:
        folder = os.path.join(root, loc)
        messages = {}
        tables[loc] = messages
        if not os.path.isdir(folder):
            continue
        for fname in sorted(os.listdir(folder)):
            path = os.path.join(folder, fname)
            if not fname.endswith(".msg"):
                fail(path, "only .msg files belong in a locale folder")
            with open(path, encoding="utf-8") as f:
                try:
                    lines = f.read().split("\n")
                except UnicodeDecodeError as e:
                    fail(path, "not UTF-8 (%s)" % e)
            for number, raw in enumerate(lines, 1):
                where = "%s:%d" % (path, number)
                line = raw.rstrip("\r")
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                with collecting():
                    read_line(loc, fname, where, line, messages, signatures)
    return tables, signatures


def read_line(loc, fname, where, line, messages, signatures):
    """Reads one table line into `messages` (and, for en, its signature)."""
    m = LINE.match(line)
    if not m:
        fail(where, "malformed line (expected: key = \"text\" or, in en, key(Type name) = \"text\")")
    key, _, sig, literal = m.groups()
    if not KEY.match(key):
        fail(where, "bad key %r (lowerCamelCase letters and digits)" % key)
    if key in CPP_KEYWORDS or key in RESERVED_KEYS:
        fail(where, "the key %r cannot be a member name" % key)
    if key in messages:
        fail(where, "duplicate key %r (first at %s)" % (key, messages[key].where))
    params = None
    if loc == "en":
        params = parse_signature(sig, where) if sig is not None else []
    elif sig is not None:
        fail(where, "only en files carry a signature; write %s = \"…\"" % key)
    text = unquote(literal, where)
    if text == "":
        fail(where, "empty text")
    tree = parse_message(text, where)
    messages[key] = Message(key, where, tree, fname)
    if params is not None:
        signatures[key] = (params, where)


# ---------------------------------------------------------------- checking


def walk(nodes, visit):
    for node in nodes:
        visit(node)
        if node[0] in ("plural", "select"):
            for _, body in node[2]:
                walk(body, visit)


def check_message(loc, msg, params):
    types = {name: typ for typ, name in params}
    rule = RULE[loc]
    allowed = set(CATEGORIES[rule]) | EXACT

    def visit(node):
        kind = node[0]
        if kind == "arg":
            if node[1] != "site" and node[1] not in types:
                fail(msg.where, "unknown placeholder {%s} in %s (parameters: %s)"
                     % (node[1], msg.key, ", ".join(types) or "none"))
        elif kind in ("plural", "select"):
            name = node[1]
            if name not in types:
                fail(msg.where, "unknown selector {%s, %s, …} in %s" % (name, kind, msg.key))
            if kind == "plural":
                if types[name] != "int":
                    fail(msg.where, "the plural selector %s of %s must be an int parameter" % (name, msg.key))
                last = -1
                for form, _ in node[2]:
                    if form not in FORM_ORDER:
                        fail(msg.where, "unknown plural form %r in %s" % (form, msg.key))
                    if form not in allowed:
                        fail(msg.where, "%s has no plural form %r (its forms: %s)"
                             % (loc, form, ", ".join(sorted(allowed, key=FORM_ORDER.index))))
                    idx = FORM_ORDER.index(form)
                    if idx < last:
                        fail(msg.where, "plural forms of %s out of order (zero, one, two, few, many, other)" % msg.key)
                    last = idx
                check_lone_one(loc, msg, node)
            elif types[name] != "String":
                fail(msg.where, "the select selector %s of %s must be a String parameter" % (name, msg.key))

    walk(msg.tree, visit)


def literal_text(nodes):
    return "".join(n[1] for n in nodes if n[0] == "text")


def shows_arg(nodes, name):
    """Whether the placeholder {name} appears anywhere in the nodes, nested forms included."""
    found = []

    def visit(node):
        if node[0] == "arg" and node[1] == name:
            found.append(node)

    walk(nodes, visit)
    return bool(found)


def check_lone_one(loc, msg, plural):
    """In a locale whose one category holds other numbers than 1, the one form shows the count."""
    mode = ONE_NOT_ONLY_ONE.get(loc)
    if mode is None:
        return
    forms = dict(plural[2])
    if "one" not in forms or shows_arg(forms["one"], plural[1]):
        return
    if mode == "zero" and "zero" in forms:
        return
    if LONE_ONE.search(literal_text(forms["one"])):
        what = "writes a literal 1"
    elif any(shows_arg(body, plural[1]) for form, body in forms.items() if form not in EXACT):
        # The other forms count; the one form names a single thing ("your last solve").
        what = "drops the count"
    else:
        return
    if mode == "zero":
        fail(msg.where, "%s: the one form of %s %s, but in %s a count of 0 takes the one form; "
             "write {%s} instead (or add a zero form)" % (loc, msg.key, what, loc, plural[1]))
    fail(msg.where, "%s: the one form of %s %s, but in %s 21, 31 … take the one form too; "
         "write {%s} instead" % (loc, msg.key, what, loc, plural[1]))


def check(tables, signatures):
    en = tables["en"]
    for loc in FOLDERS:
        for key, msg in tables[loc].items():
            with collecting():
                if key not in signatures:
                    fail(msg.where, "key %r is not in en" % key)
                if loc != "en" and msg.file_name != en[key].file_name:
                    fail(msg.where, "key %r belongs in %s (as in en)" % (key, en[key].file_name))
                check_message(loc, msg, signatures[key][0])
    for key, (params, where) in sorted(signatures.items()):
        with collecting():
            missing = [loc for loc in REQUIRED if key not in tables[loc]]
            if missing:
                fail(where, "key %r has no text in %s" % (key, ", ".join(missing)))
    for key, (params, where) in signatures.items():
        if key in en:
            with collecting():
                check_message("pt", Message(key, where, en[key].tree, en[key].file_name), params)


# ---------------------------------------------------------------- code


_ESCAPES = {ord('"'): '\\"', ord("\\"): "\\\\"}
_ESCAPES.update({c: "\\%03o" % c for c in list(range(0x20)) + [0x7F]})


def cpp_string(s):
    """A C++ string literal body: UTF-8 characters as themselves, quotes, backslashes and
    control characters escaped (octal escapes are always three digits long)."""
    return s.translate(_ESCAPES)


class Pool:
    def __init__(self):
        self.data = bytearray()
        self.index = {}

    def add(self, s):
        raw = s.encode("utf-8")
        if raw in self.index:
            return self.index[raw], len(raw)
        at = len(self.data)
        self.data += raw
        self.index[raw] = at
        return at, len(raw)


class Emitter:
    """Flattens message trees into segment, form and message arrays, sharing equal messages."""

    # Segment kinds, as the formatter knows them.
    TEXT, STRING, INT, DOUBLE, PLURAL, SELECT = range(6)
    FORM_CODE = {f: i for i, f in enumerate(FORM_ORDER)}

    def __init__(self):
        self.pool = Pool()
        self.segs = []
        self.forms = []
        self.msgs = []
        self.msg_index = {}

    def nodes(self, nodes, params):
        """Returns (first, count) of the segments for these nodes; nested forms first."""
        flat = []
        for node in nodes:
            kind = node[0]
            if kind == "text":
                off, n = self.pool.add(node[1])
                flat.append((self.TEXT, 0, off, n))
            elif kind == "arg":
                if node[1] == "site":
                    off, n = self.pool.add(SITE)
                    flat.append((self.TEXT, 0, off, n))
                else:
                    i, typ = params[node[1]]
                    flat.append(({"String": self.STRING, "int": self.INT, "double": self.DOUBLE}[typ], i, 0, 0))
            else:
                i, _ = params[node[1]]
                built = [(case, self.nodes(body, params)) for case, body in node[2]]
                first = len(self.forms)
                for case, (seg, count) in built:
                    if kind == "plural":
                        self.forms.append((self.FORM_CODE[case], 0, 0, seg, count))
                    else:
                        off, n = self.pool.add(case) if case != "other" else (0, 0)
                        self.forms.append((0 if case != "other" else 1, off, n, seg, count))
                flat.append((self.PLURAL if kind == "plural" else self.SELECT, i, first, len(built)))
        # Merge neighbouring texts (a {site} next to text, for example).
        merged = []
        for seg in flat:
            if merged and seg[0] == self.TEXT and merged[-1][0] == self.TEXT and \
                    merged[-1][2] + merged[-1][3] == seg[2]:
                merged[-1] = (self.TEXT, 0, merged[-1][2], merged[-1][3] + seg[3])
            else:
                merged.append(seg)
        first = len(self.segs)
        self.segs.extend(merged)
        return first, len(merged)

    def message(self, tree, params):
        sig = repr(tree) + "|" + repr(sorted(params.items()))
        if sig in self.msg_index:
            return self.msg_index[sig]
        first, count = self.nodes(tree, params)
        self.msgs.append((first, count))
        self.msg_index[sig] = len(self.msgs) - 1
        return len(self.msgs) - 1


def class_of(loc):
    return next(c for l, c, _ in TABLES if l == loc)


def param_decl(typ, name):
    n = name + "_" if name in CPP_KEYWORDS else name
    return "%s %s" % (TYPES[typ], n), n


def generate(tables, signatures, out_dir):
    keys = sorted(signatures)
    key_index = {k: i for i, k in enumerate(keys)}
    en = tables["en"]

    resolved = {}
    for loc, _, _ in TABLES:
        if loc == "pt":
            resolved[loc] = {k: en[k].tree for k in keys}
        elif loc in OVERLAYS:
            base = tables[OVERLAYS[loc]]
            resolved[loc] = {k: (tables[loc][k].tree if k in tables[loc] else base[k].tree) for k in keys}
        else:
            resolved[loc] = {k: tables[loc][k].tree for k in keys}

    em = Emitter()
    table_rows = []
    for loc, _, _ in TABLES:
        row = []
        for k in keys:
            params = {name: (i, typ) for i, (typ, name) in enumerate(signatures[k][0])}
            row.append(em.message(resolved[loc][k], params))
        table_rows.append(row)

    os.makedirs(os.path.join(out_dir, "l10n"), exist_ok=True)
    write_if_changed(os.path.join(out_dir, "l10n", "app_localizations.hpp"), header(keys, signatures))
    write_if_changed(os.path.join(out_dir, "app_localizations.cpp"), source(keys, signatures, em, table_rows))
    write_if_changed(os.path.join(out_dir, "app_localizations_samples.cpp"), samples(keys, signatures))
    write_if_changed(os.path.join(out_dir, "l10n", "message_codes.hpp"), codes_header(keys, signatures))
    write_if_changed(os.path.join(out_dir, "message_codes.cpp"), codes_source(keys, signatures))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def header(keys, signatures):
    out = []
    w = out.append
    w("// Generated from app/l10n/tables by tools/gen_messages.py. Do not edit.")
    w("#pragma once")
    w("")
    w("#include <cstddef>")
    w("#include <cstdint>")
    w("#include <functional>")
    w("#include <memory>")
    w("#include <span>")
    w("#include <string>")
    w("#include <string_view>")
    w("")
    w('#include "l10n/locale.hpp"')
    w("")
    w("namespace quillet {")
    w("")
    w("namespace l10n {")
    w("struct Arg;")
    w("// The product's web address as the messages write it ({site}): a host name without scheme.")
    w('inline constexpr std::string_view kSiteHost = "%s";' % SITE)
    w("}  // namespace l10n")
    w("")
    w("// The message catalogue: one member per message key. A catalogue object only knows its")
    w("// locale; the texts are static tables, resolved per locale at build time.")
    w("class AppLocalizations {")
    w(" public:")
    w("  virtual ~AppLocalizations() = default;")
    w("  AppLocalizations(const AppLocalizations&) = delete;")
    w("  AppLocalizations& operator=(const AppLocalizations&) = delete;")
    w("")
    w("  // The canonical locale name the catalogue was made for (\"en\", \"en_GB\", \"pt_BR\" …).")
    w("  const std::string& localeName() const { return localeName_; }")
    w("  const std::string& localeId() const { return localeName_; }")
    w("")
    w("  static constexpr std::size_t keyCount = %d;" % len(keys))
    w("  // The key of a member by its index in [0, keyCount), in alphabetical order.")
    w("  static std::string_view keyName(std::size_t index);")
    w("")
    for k in keys:
        params = signatures[k][0]
        if params:
            w("  std::string %s(%s) const;" % (k, ", ".join(param_decl(t, n)[0] for t, n in params)))
        else:
            w("  std::string %s() const;" % k)
    w("")
    w(" protected:")
    w("  AppLocalizations(std::string localeName, std::size_t table);")
    w("")
    w(" private:")
    w("  std::string render(std::size_t key, std::span<const l10n::Arg> args) const;")
    w("")
    w("  std::string localeName_;")
    w("  std::size_t table_;")
    w("};")
    w("")
    for loc, cls, base in TABLES:
        w("class %s : public %s {" % (cls, base))
        w(" public:")
        w("  %s();" % cls)
        if loc in ("en", "fr", "pt"):
            w("")
            w(" protected:")
            w("  %s(std::string localeName, std::size_t table);" % cls)
        w("};")
        w("")
    w("// The catalogue object for a locale (canonicalised first); throws std::invalid_argument")
    w("// naming the locale when its language has no catalogue.")
    w("std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale);")
    w("std::unique_ptr<AppLocalizations> lookupAppLocalizations(std::string_view locale);")
    w("")
    w("namespace l10n {")
    w("// Calls every member of the catalogue with sample arguments (every String parameter gets")
    w("// `text`, every int `count`, every double `number`) and hands each result to `out`.")
    w("void renderEverySample(const AppLocalizations& catalogue, std::string_view text, long long count,")
    w("                       double number,")
    w("                       const std::function<void(std::string_view key, const std::string& text)>& out);")
    w("}  // namespace l10n")
    w("")
    w("}  // namespace quillet")
    w("")
    return "\n".join(out)


def chunks(data, width=100):
    """The pool as adjacent C++ string literals of about `width` characters each."""
    text = data.decode("utf-8")
    out = []
    for start in range(0, len(text), width):
        out.append('"%s"' % cpp_string(text[start:start + width]))
    return out or ['""']


def source(keys, signatures, em, table_rows):
    out = []
    w = out.append
    w("// Generated from app/l10n/tables by tools/gen_messages.py. Do not edit.")
    w('#include "l10n/app_localizations.hpp"')
    w("")
    w("#include <stdexcept>")
    w("")
    w('#include "l10n/message_format.hpp"')
    w("")
    w("namespace quillet {")
    w("namespace {")
    w("")
    w("using l10n::Arg;")
    w("")
    w("constexpr char kPool[] =")
    body = chunks(bytes(em.pool.data))
    for i, c in enumerate(body):
        w("    " + c + (";" if i == len(body) - 1 else ""))
    w("")
    w("constexpr l10n::Segment kSegments[] = {")
    for s in em.segs or [(0, 0, 0, 0)]:
        w("    {%d, %d, %d, %d}," % s)
    w("};")
    w("")
    w("constexpr l10n::Form kForms[] = {")
    for f in em.forms or [(0, 0, 0, 0, 0)]:
        w("    {%d, %d, %d, %d, %d}," % f)
    w("};")
    w("")
    w("constexpr l10n::MessageRef kMessages[] = {")
    for m in em.msgs or [(0, 0)]:
        w("    {%d, %d}," % m)
    w("};")
    w("")
    w("constexpr std::uint32_t kTables[%d][%d] = {" % (len(TABLES), max(1, len(keys))))
    for (loc, _, _), row in zip(TABLES, table_rows):
        w("    // %s" % loc)
        w("    {" + ", ".join(str(x) for x in (row or [0])) + "},")
    w("};")
    w("")
    w("constexpr l10n::TableInfo kTableInfo[] = {")
    for loc, _, _ in TABLES:
        w('    {"%s", l10n::PluralRule::%s, \'%s\'},' % (loc, RULE[loc], "." if loc in ("en", "en_GB") else ","))
    w("};")
    w("")
    w("constexpr std::string_view kKeyNames[] = {")
    for k in keys:
        w('    "%s",' % k)
    if not keys:
        w('    "",')
    w("};")
    w("")
    w("const l10n::Catalogue kCatalogue{kPool, sizeof kPool - 1, kSegments, kForms, kMessages};")
    w("")
    w("}  // namespace")
    w("")
    w("AppLocalizations::AppLocalizations(std::string localeName, std::size_t table)")
    w("    : localeName_(std::move(localeName)), table_(table) {}")
    w("")
    w("std::string_view AppLocalizations::keyName(std::size_t index) {")
    w("  return index < keyCount ? kKeyNames[index] : std::string_view{};")
    w("}")
    w("")
    w("std::string AppLocalizations::render(std::size_t key, std::span<const Arg> args) const {")
    w("  const l10n::TableInfo& info = kTableInfo[table_];")
    w("  return l10n::formatMessage(kCatalogue, kTables[table_][key], args, info.rule, info.decimalSeparator);")
    w("}")
    w("")
    for i, k in enumerate(keys):
        params = signatures[k][0]
        if not params:
            w("std::string AppLocalizations::%s() const { return render(%d, {}); }" % (k, i))
            continue
        decls = [param_decl(t, n) for t, n in params]
        w("std::string AppLocalizations::%s(%s) const {" % (k, ", ".join(d for d, _ in decls)))
        w("  const Arg args[] = {%s};" % ", ".join("Arg(%s)" % n for _, n in decls))
        w("  return render(%d, args);" % i)
        w("}")
    w("")
    for ti, (loc, cls, base) in enumerate(TABLES):
        if base == "AppLocalizations":
            w('%s::%s() : AppLocalizations("%s", %d) {}' % (cls, cls, loc, ti))
        else:
            w('%s::%s() : %s("%s", %d) {}' % (cls, cls, base, loc, ti))
        if loc in ("en", "fr", "pt"):
            w("%s::%s(std::string localeName, std::size_t table)" % (cls, cls))
            w("    : AppLocalizations(std::move(localeName), table) {}")
    w("")
    w("std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& requested) {")
    w("  const Locale locale = l10n::canonicalLocale(requested);")
    w("  const std::string& language = locale.languageCode;")
    w("  const std::string& country = locale.countryCode;")
    w('  if (language == "en" && country == "GB") return std::make_unique<AppLocalizationsEnGb>();')
    w('  if (language == "fr" && country == "CA") return std::make_unique<AppLocalizationsFrCa>();')
    w('  if (language == "pt" && country == "BR") return std::make_unique<AppLocalizationsPtBr>();')
    w('  if (language == "pt" && country == "PT") return std::make_unique<AppLocalizationsPtPt>();')
    for loc, cls, base in TABLES:
        if "_" not in loc:
            w('  if (language == "%s") return std::make_unique<%s>();' % (loc, cls))
    w("  throw std::invalid_argument(\"no message catalogue for the locale \" + locale.toString());")
    w("}")
    w("")
    w("std::unique_ptr<AppLocalizations> lookupAppLocalizations(std::string_view locale) {")
    w("  return lookupAppLocalizations(Locale::parse(locale));")
    w("}")
    w("")
    w("}  // namespace quillet")
    w("")
    return "\n".join(out)


def codes_header(keys, signatures):
    out = []
    w = out.append
    w("// Generated from app/l10n/tables by tools/gen_messages.py. Do not edit.")
    w("#pragma once")
    w("")
    w("#include <cstddef>")
    w("#include <string>")
    w("#include <string_view>")
    w("#include <vector>")
    w("")
    w('#include "l10n/message.hpp"')
    w("")
    w("// One maker per message key: the message as a code with its arguments, translated only")
    w("// where it is shown (Message::in). Kept apart from the catalogue so that only the code")
    w("// that keeps messages for later includes it.")
    w("namespace quillet {")
    w("")
    w("class AppLocalizations;")
    w("")
    w("namespace message_keys {")
    w("// The kinds of a member's parameters by its key index, one letter each: s text, i whole")
    w("// number, d real number (empty for a member without parameters or an index out of range).")
    w("std::string_view signature(std::size_t key);")
    w("// The member's text in a catalogue; the arguments must fit the member's signature.")
    w("std::string render(const AppLocalizations& catalogue, std::size_t key,")
    w("                   const std::vector<Message::Value>& args);")
    w("}  // namespace message_keys")
    w("")
    w("namespace msg {")
    w("")
    for k in keys:
        w("Message %s(%s);" % (k, ", ".join(param_decl(t, n)[0] for t, n in signatures[k][0])))
    w("")
    w("}  // namespace msg")
    w("")
    w("}  // namespace quillet")
    w("")
    return "\n".join(out)


def codes_source(keys, signatures):
    out = []
    w = out.append
    w("// Generated from app/l10n/tables by tools/gen_messages.py. Do not edit.")
    w('#include "l10n/message_codes.hpp"')
    w("")
    w("#include <string>")
    w("")
    w('#include "l10n/app_localizations.hpp"')
    w("")
    w("namespace quillet {")
    w("")
    w("namespace message_keys {")
    w("")
    w("std::string_view signature(std::size_t key) {")
    w("  static const char* const kSignatures[] = {")
    for k in keys:
        w('      "%s",' % "".join(SIGNATURE_LETTER[t] for t, _ in signatures[k][0]))
    if not keys:
        w('      "",')
    w("  };")
    w("  return key < AppLocalizations::keyCount ? kSignatures[key] : std::string_view{};")
    w("}")
    w("")
    w("std::string render(const AppLocalizations& c, std::size_t key, const std::vector<Message::Value>& a) {")
    w("  [[maybe_unused]] const auto s = [&](std::size_t i) -> const std::string& { return std::get<std::string>(a[i]); };")
    w("  [[maybe_unused]] const auto n = [&](std::size_t i) { return std::get<long long>(a[i]); };")
    w("  [[maybe_unused]] const auto x = [&](std::size_t i) { return std::get<double>(a[i]); };")
    w("  switch (key) {")
    for i, k in enumerate(keys):
        args = ", ".join("%s(%d)" % ({"String": "s", "int": "n", "double": "x"}[t], j)
                         for j, (t, _) in enumerate(signatures[k][0]))
        w("    case %d:" % i)
        w("      return c.%s(%s);" % (k, args))
    w("    default:")
    w("      return {};")
    w("  }")
    w("}")
    w("")
    w("}  // namespace message_keys")
    w("")
    w("namespace msg {")
    w("")
    for i, k in enumerate(keys):
        decls = [param_decl(t, n) for t, n in signatures[k][0]]
        w("Message %s(%s) {" % (k, ", ".join(d for d, _ in decls)))
        args = ", ".join(("Message::Value(std::string(%s))" if t == "String" else "Message::Value(%s)") % n
                         for (t, _), (_, n) in zip(signatures[k][0], decls))
        w("  return Message::coded(%d, {%s});" % (i, args))
        w("}")
    w("")
    w("}  // namespace msg")
    w("")
    w("}  // namespace quillet")
    w("")
    return "\n".join(out)


def samples(keys, signatures):
    out = []
    w = out.append
    w("// Generated from app/l10n/tables by tools/gen_messages.py. Do not edit.")
    w('#include "l10n/app_localizations.hpp"')
    w("")
    w("namespace quillet::l10n {")
    w("")
    w("void renderEverySample(const AppLocalizations& c, std::string_view text, long long count, double number,")
    w("                       const std::function<void(std::string_view key, const std::string& text)>& out) {")
    w("  [[maybe_unused]] const std::string_view s = text;")
    w("  [[maybe_unused]] const long long n = count;")
    w("  [[maybe_unused]] const double x = number;")
    for k in keys:
        args = ", ".join({"String": "s", "int": "n", "double": "x"}[t] for t, _ in signatures[k][0])
        w('  out("%s", c.%s(%s));' % (k, k, args))
    w("}")
    w("")
    w("}  // namespace quillet::l10n")
    w("")
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: gen_messages.py TABLES_DIR OUT_DIR\n")
        return 2
    try:
        tables, signatures = read_tables(argv[1])
        if not ERRORS:
            check(tables, signatures)
        if not ERRORS:
            generate(tables, signatures, argv[2])
    except TableError as e:
        ERRORS.append(str(e))
    for e in ERRORS:
        sys.stderr.write("error: %s\n" % e)
    if ERRORS:
        sys.stderr.write("%d fault(s) in the message tables\n" % len(ERRORS))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
