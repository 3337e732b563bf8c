#!/usr/bin/env python3
"""Checks that no folder defines again a function the shared headers already export.

  onecopy.py ROOT       reads the shared headers below ROOT and every .h/.cpp below ROOT

The shared headers are those of platform/core and the others listed in SHARED below. Each free
function they declare (name and parameter types) is exported. A definition elsewhere of a free
function of the same name (or a declaration of one at namespace level in another header)
whose parameters have the same types, blanks, const, references and
parameter names aside (`QString rtrim(QString s) {` against `QString rtrim(const QString& s);`),
is a second copy and is reported with its place. A copy whose rule differs from the shared one
takes a name that says how (`rtrimAll`, `trimmedCode`), so a reader does not take it for the
shared one. Methods (`Type::name`, or a definition inside a class) are not checked.
Exit status 0 when nothing is defined twice, 1 otherwise.
"""
import os
import re
import sys

# Shared headers besides platform/core/*.h: the ones every subsystem is meant to reach for.
SHARED = [
    "platform/dbf/fields.h",
    "shell/routines.h",
]
SKIP_DIRS = {"build", "build-asan", ".git", "resources", "scripts"}

TYPE = r"[A-Za-z_][\w:<>,\s\*&]*?"
DECL = re.compile(r"^(?:inline\s+|static\s+|\[\[nodiscard\]\]\s+)*(" + TYPE + r")\s*\b([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(?:noexcept\s*)?(;|\{)",
                  re.M)
DEF = re.compile(r"^[ \t]*(?:inline\s+|static\s+|constexpr\s+|\[\[nodiscard\]\]\s+)*(" + TYPE + r")\s*\b([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(?:noexcept\s*)?\{",
                 re.M)
KEYWORDS = {"if", "for", "while", "switch", "return", "catch", "sizeof", "else", "do", "new", "delete", "case"}


def param_types(params):
    """The parameter types of a parameter list, names, defaults, const and & dropped."""
    params = params.strip()
    if params in ("", "void"):
        return ()
    out = []
    depth, cur = 0, ""
    for ch in params:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur)
            cur = ""
        else:
            cur += ch
    out.append(cur)
    types = []
    for p in out:
        p = p.split("=")[0]
        p = re.sub(r"\bconst\b", " ", p).replace("&", " ")
        words = p.split()
        if len(words) > 1 and re.fullmatch(r"[A-Za-z_]\w*", words[-1]) and not words[-1].endswith(("int", "char", "long", "bool", "double")):
            words = words[:-1]  # the parameter's name
        types.append(" ".join(words).replace(" *", "*"))
    return tuple(types)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def exported(root):
    """{(name, types): header} of the free functions the shared headers declare."""
    headers = []
    core = os.path.join(root, "platform", "core")
    if os.path.isdir(core):
        headers += [os.path.join("platform", "core", n) for n in sorted(os.listdir(core)) if n.endswith(".h")]
    headers += [h for h in SHARED if os.path.exists(os.path.join(root, h))]
    out = {}
    for h in headers:
        text = strip_comments(open(os.path.join(root, h), encoding="utf-8", errors="replace").read())
        for m in DECL.finditer(text):
            name = m.group(2)
            if name in KEYWORDS or m.group(1).strip() in ("return", "else", "new"):
                continue
            out.setdefault((name, param_types(m.group(3))), h)
    return out, set(headers)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = os.path.abspath(sys.argv[1])
    shared, headers = exported(root)
    problems = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIP_DIRS and not d.startswith("build"))
        for name in sorted(filenames):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
            if rel in headers:
                continue
            own = [os.path.splitext(h)[0] for h in headers]
            if os.path.splitext(rel)[0] in own:
                continue  # the shared header's own source
            text = strip_comments(open(os.path.join(dirpath, name), encoding="utf-8", errors="replace").read())
            found = list(DEF.finditer(text))
            if name.endswith(".h"):
                # A header that declares the function again hands a second copy to its users.
                found += [m for m in DECL.finditer(text) if m.group(4) == ";"]
            for m in found:
                fname, ret = m.group(2), m.group(1).strip()
                if fname in KEYWORDS or ret in ("return", "else", "new", "delete") or text[max(0, m.start(2) - 2):m.start(2)] == "::":
                    continue
                key = (fname, param_types(m.group(3)))
                if key in shared:
                    line = text.count("\n", 0, m.start(2)) + 1
                    problems.append(f"{rel}:{line}: defines {fname} again; {shared[key]} exports it")
    for p in problems:
        print(p)
    if problems:
        print(f"onecopy: {len(problems)} function(s) defined twice")
        return 1
    print("onecopy: every shared function has one copy")
    return 0


if __name__ == "__main__":
    sys.exit(main())
