#!/usr/bin/env python3
"""Every message number the code raises has its text, with as many argument markers as the call
passes arguments.

The raise entries of each facility are listed in raise_entries.txt beside this file; the numbers
still known to lack a text in known_missing.txt. The check reads the non-test sources of the tree
(no tests/, fuzz/ or bench/ folder), takes every call of a raise entry whose number is a literal
or a constant of the same file (NAME = 123), and the numbers of the constant tables named there,
and fails naming file and line for a number that neither the facility's message file nor its
built-in table holds, and for a text whose markers (%s, %d, %1!s, %[1]s ...) are more or fewer
than the arguments of a call that passes them.

A facility whose arguments are set one by one before the raise (slots in raise_entries.txt)
fails for a raise whose function sets no argument for one of its text's markers $N: the person
would read the text with a hole where the name belongs. The other way round, a raise fails when
an argument set on a way that reaches it is one its text never shows: the text drops the name
its call gives.

A function of the same file that raises the number its caller gives (a parameter, through a cast
or another such function) is a raise entry of its own: each of its calls is checked with the
number it passes and the arguments set before the call and inside the function (one set from a
parameter only where the call gives that parameter, and not where the call gives an empty text).
A helper that sets as many arguments as one of its parameters counts, in a loop from $0, sets as
many as its call gives there. A number given as a conditional expression is raised in each of
its branches.

A helper of another file of the facility is followed in the same way where the caller includes,
directly or through other headers, a header that declares it, and where neither the caller nor a
third file defines a function of that name; a helper that is static or inside an unnamed
namespace stays its own file's. The index of these helpers is built once per facility, before
the raises are read.

A number that is neither a literal nor a constant of the file is read where it is written: the
constants of the facility's headers the file includes, directly or through others; a local
variable's assignments in its function (a member function's, Class::name, too); the rows of a constant table of numbers, or one member
of a table of records; the answers of a function of the same file; the arguments the callers
pass for a parameter of a function that raises nothing of its own (a function defined in one
file only is called from any, a static one or one of several names from its own); and what the
facility's sources assign to a member of a record of the same name (ictx->pending_error), or a
row of an array member (ctx->vector->messages[0]); a record its host fills under another name
(members in raise_entries.txt: v->name for ctx->vector->name), and the member's default in the
struct named there. A local given the cast of such a member is read so too. Each
value that is one of these counts, and its failure names the file and line where it is written;
a value the check cannot read is passed over. Such a number is given on one way among several,
so it is held to its text and its markers' count, not to the arguments set before the raise.

    message_check.py SOURCE_ROOT [--list] [--entries FILE]
        (--list: print the missing numbers per facility; --entries: raise entries other than
        the ones beside this file)
"""
import bisect
import collections
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cmake"))
import message_names  # noqa: E402  (the build's own reading of the message files)
from message_names import MARKER, read_texts  # noqa: E402

SKIPPED_FOLDERS = {"tests", "fuzz", "bench", "build", ".git", "testing"}


def read_entries(path):
    """facility -> {"file": msg file, "roots": [...], "calls": [(name, index, args_from)],
    "tables": [regex], "builtin": [(source, regex)]}"""
    facilities = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            word, _, rest = line.partition(" ")
            rest = rest.strip()
            if word == "facility":
                current = facilities.setdefault(rest, {"file": rest, "roots": [], "calls": [], "tables": [],
                                                       "builtin": []})
            elif current is None:
                sys.exit(f"{path}:{number}: an entry before the first facility")
            elif word == "file":
                current["path"] = rest
            elif word == "roots":
                current["roots"] += rest.split()
            elif word == "call":
                parts = rest.split()
                args_from = int(parts[2]) if len(parts) > 2 and parts[2] != "-" else None
                current["calls"].append((parts[0], int(parts[1]), args_from, parts[3] if len(parts) > 3 else None))
            elif word == "table":
                current["tables"].append(re.compile(rest))
            elif word == "span":
                current.setdefault("spans", []).append(re.compile(rest))
            elif word == "names":
                current["names"] = rest
            elif word == "slots":
                name, index, *calls = rest.split()
                current.setdefault("slots", []).append((name, int(index), set(calls)))
            elif word == "members":
                record, *others = rest.split()
                current.setdefault("members", {}).setdefault(record, []).extend(others)
            elif word == "returns":
                current.setdefault("returns", []).append(rest)
            elif word == "indexed":
                # A table of numbers in one source, in row order, and the calls that issue a row
                # by its index: indexed SOURCE REGEX CALL INDEX [CALL INDEX ...]
                source, pattern, *calls = rest.split()
                current["indexed"] = (source, re.compile(pattern), dict(zip(calls[::2], map(int, calls[1::2]))))
            elif word == "builtin":
                source, _, pattern = rest.partition(" ")
                current["builtin"].append((source, re.compile(pattern.strip())))
            else:
                sys.exit(f"{path}:{number}: unknown entry {word}")
    return facilities


def read_known_missing(path):
    known = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if len(line) == 2:
                known.add((line[0], int(line[1])))
    return known


def sources(root, roots):
    for top in roots:
        base = os.path.join(root, top)
        if os.path.isfile(base):
            yield base
            continue
        for folder, subfolders, files in os.walk(base):
            subfolders[:] = [s for s in subfolders if s not in SKIPPED_FOLDERS]
            for name in files:
                if name.endswith((".cpp", ".h", ".cc")):
                    yield os.path.join(folder, name)


def strip_comments(text):
    # Comments become blanks of the same lines, so that offsets keep their line numbers.
    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))
    return re.sub(r"//[^\n]*|/\*.*?\*/", blank, text, flags=re.S)


def call_arguments(text, start):
    """The argument texts of the call whose "(" is at start, or None."""
    depth, args, current, i, quote = 0, [], [], start, None
    while i < len(text):
        c = text[i]
        if quote:
            current.append(c)
            if c == "\\":
                current.append(text[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            current.append(c)
        elif c in "([{":
            depth += 1
            if depth > 1:
                current.append(c)
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current).strip())
                return args
            current.append(c)
        elif c == "," and depth == 1:
            args.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    return None


ASSIGNED = re.compile(r"=\s*(\d+)\b")
# Only names of constants (kName, NAME): a variable's first value is no message number.
CONSTANT_BEFORE = re.compile(r"(?<!\w)(k[A-Z]\w*|[A-Z][A-Z0-9_]+)\s*\Z")


def constants(text):
    """NAME = 123 of the text, the first value of each name; found from the "=" back to the name,
    which is much faster than a search for the names."""
    found = {}
    for m in ASSIGNED.finditer(text):
        at = m.start()
        if at and text[at - 1] in "=!<>+-*/%&|^":
            continue
        name = CONSTANT_BEFORE.search(text, max(0, at - 80), at)
        if name:
            found.setdefault(name.group(1), int(m.group(1)))
    return found


def number_of(argument, named):
    argument = argument.strip()
    if re.fullmatch(r"\d+", argument):
        return int(argument)
    return named.get(argument)


def ternary_branches(expression):
    """The two branches of a conditional expression at its top level, or None."""
    depth, question, nested = 0, None, 0
    for at, c in enumerate(expression):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth or "::" in (expression[at - 1:at + 1], expression[at:at + 2]):
            continue
        elif c == "?":
            if question is None:
                question = at
            else:
                nested += 1
        elif c == ":" and question is not None:
            if nested:
                nested -= 1
            else:
                return expression[question + 1:at], expression[at + 1:]
    return None


def numbers_of(argument, named):
    """The numbers an argument can be: a literal or a constant's name, or each branch of a
    conditional expression over them (its condition is not a number raised)."""
    argument = argument.strip()
    while argument.startswith("(") and argument.endswith(")") and call_arguments(argument, 0) == [argument[1:-1]]:
        argument = argument[1:-1].strip()
    branches = ternary_branches(argument)
    if branches:
        return [n for branch in branches for n in numbers_of(branch, named)]
    number = number_of(argument, named)
    return [number] if number else []


def given_arguments(args):
    return [a for a in args if a not in ('""', "nullptr", "NULL", "0", "{}")]


BRACE = re.compile(r"[{}]")


def block_end(text, opening):
    """The position of the brace that closes the one at `opening`."""
    depth = 0
    for m in BRACE.finditer(text, opening):
        depth += 1 if m.group(0) == "{" else -1
        if depth == 0:
            return m.start()
    return len(text)


def message_file(root, facility):
    return os.path.join(root, facility.get("path", os.path.join("msg", facility["file"] + ".msg")))


# A function's body begins after a line at the left margin that closes its parameter list.
FUNCTION_START = re.compile(r"\n[A-Za-z][^\n;]*\)\s*(?:const\s*)?\n?\{")


def slots_set(text, facility, starts, position, named, raise_entry):
    """The marker numbers that the calls of facility's slots entries set in the function that
    holds position, before it; None when the raise entry takes no arguments so."""
    entries = [(name, index) for name, index, calls in facility.get("slots", []) if raise_entry in calls]
    if not entries:
        return None
    begin = max((s for s in starts if s < position), default=0)
    found = set()
    for name, index in entries:
        for m in re.finditer(r"(?<![\w.>:])" + re.escape(name) + r"\s*\(", text[begin:position]):
            args = call_arguments(text, begin + m.end() - 1)
            if args and index < len(args):
                slot = number_of(args[index], named)
                if slot is not None:
                    found.add(slot)
    return found


def blank_literals(text):
    """The text with the insides of its string and character literals blanked, offsets kept, so
    that a brace or a word inside a literal is not read as code."""
    def blank(m):
        return m.group(0)[0] + re.sub(r"[^\n]", " ", m.group(0)[1:-1]) + m.group(0)[-1]
    return re.sub(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', blank, text)


# What ends the way through a block: the raise consumed its arguments, or control leaves.
EXIT = re.compile(r"\b(?:return|break|continue|goto|throw)\b")
# The head of a lambda's body: what is set in it is set when the lambda is called, not here.
LAMBDA_HEAD = re.compile(r"\]\s*(?:\([^()]*\))?\s*(?:mutable\s*)?(?:->\s*[\w:<>*& ]+)?\s*$")


def slots_reaching(code, text, facility, begin, position, named, raise_entry, consuming):
    """The marker numbers that the slots entries of raise_entry set on a way that reaches the
    raise at position: within the function from begin, a set counts unless, in the block that
    holds it, a raise that formats (and so clears) the arguments or an exit follows it; a set
    inside a closed block reaches on only when that block lets it out, and never into the else
    branch beside it, nor out of a lambda's body. None when the raise entry takes no arguments
    so."""
    entries = [(name, index) for name, index, calls in facility.get("slots", []) if raise_entry in calls]
    if not entries:
        return None
    setter = re.compile(r"(?<![\w.>:])(" + "|".join(re.escape(n) for n in {n for n, _ in entries}) + r")\s*\(")
    indexes = dict(entries)
    events = []
    for m in setter.finditer(code, begin, position):
        args = call_arguments(text, m.end() - 1)
        index = indexes[m.group(1)]
        if args and index < len(args):
            slot = number_of(args[index], named)
            if slot is not None:
                cleared = len(args) > index + 1 and args[index + 1] in ("nullptr", "NULL")
                events.append((m.start(), "clear" if cleared else "set", slot))
    for m in consuming.finditer(code, begin, position):
        events.append((m.start(), "consume", None))
    for m in EXIT.finditer(code, begin, position):
        events.append((m.start(), "consume", None))
    for m in re.finditer(r"[{}]", code[begin:position]):
        events.append((begin + m.start(), m.group(0), None))
    events.sort(key=lambda e: e[0])
    # One list of live sets per open block; beside it the sets of an if branch that an else
    # follows, which join the enclosing block once the whole chain is closed.
    stack, aside, lambdas = [set()], [set()], [False]
    for at, kind, slot in events:
        if kind == "{":
            stack.append(set())
            aside.append(set())
            lambdas.append(bool(LAMBDA_HEAD.search(code, max(begin, at - 200), at)))
        elif kind == "}":
            if len(stack) == 1:
                continue
            live = stack.pop() | aside.pop()
            if lambdas.pop():
                continue
            if re.match(r"\s*else\b", code[at + 1:position]):
                aside[-1] |= live
            else:
                stack[-1] |= live | aside[-1]
                aside[-1] = set()
        elif kind == "set":
            stack[-1].add(slot)
        elif kind == "clear":
            stack[-1].discard(slot)
        else:
            stack[-1].clear()
    return set().union(*stack)


# The head of a function's definition at the left margin: its name and its parameters.
FUNCTION_HEAD = re.compile(r"^(?:\[\[\w+\]\]\s*)?(?:static\s+|inline\s+)*[A-Za-z_][\w:<>,*&\s]*?(?:[\s*&]|::)(\w+)\s*"
                           r"\(([^;{}()]*(?:\([^;{}()]*\)[^;{}()]*)*)\)\s*(?:const\s*)?\{", re.M)
NOT_FUNCTIONS = {"if", "for", "while", "switch", "return", "catch", "sizeof"}
# What a call gives for a text it leaves out: no argument is set from it.
NULLS = ("nullptr", "NULL", "0", '""')


def parameter_names(parameters):
    names = []
    for parameter in call_arguments("(" + parameters + ")", 0) or []:
        words = re.findall(r"\w+", parameter.split("=", 1)[0])
        names.append(words[-1] if words and parameter.strip() != "void" else "")
    return names


def parameter_of(argument, parameters):
    """The index of the parameter an argument names (through a cast, or as "name ? name : none"),
    or None."""
    fallback = re.fullmatch(r"\s*(\w+)\s*\?\s*(\w+)\s*:\s*(?:\"\"|nullptr|NULL)\s*", argument)
    if fallback and fallback.group(1) == fallback.group(2):
        argument = fallback.group(1)
    m = re.fullmatch(r"\s*(?:\((?:const\s+)?[\w:]+\s*\**\)\s*|static_cast<[^<>]+>\s*)?\(?\s*(\w+)\s*\)?\s*",
                     argument)
    return parameters.index(m.group(1)) if m and m.group(1) in parameters else None


def slot_setters(code, text, facility, raise_entry, begin, end, named):
    """(slot, value argument) of each call of raise_entry's slots entries between begin and end."""
    entries = [(name, index) for name, index, calls in facility.get("slots", []) if raise_entry in calls]
    for name, index in entries:
        for m in re.finditer(r"(?<![\w.>:])" + re.escape(name) + r"\s*\(", code[begin:end]):
            args = call_arguments(text, begin + m.end() - 1)
            if args and index + 1 < len(args):
                slot = number_of(args[index], named)
                if slot is not None:
                    yield slot, args[index + 1]


# The key of a helper's slots that stands for the arguments $0 to $(N-1) it sets in a loop, N
# being the value of one of its parameters: (COUNTED, that parameter's index).
COUNTED = "counted"


def counted_slots(code, text, facility, raise_entry, begin, end, parameters):
    """(COUNTED, parameter index) for each loop between begin and end that sets the arguments
    from $0 on, as many as a parameter says, by the slots entries of raise_entry."""
    entries = [(name, index) for name, index, calls in facility.get("slots", []) if raise_entry in calls]
    for name, index in entries:
        for m in re.finditer(r"(?<![\w.>:])" + re.escape(name) + r"\s*\(", code[begin:end]):
            args = call_arguments(text, begin + m.end() - 1)
            if not args or index >= len(args) or not re.fullmatch(r"[a-z_]\w*", args[index]):
                continue
            variable = re.escape(args[index])
            loop = None
            for loop in re.finditer(r"\bfor\s*\([^;]*\b" + variable + r"\s*=\s*0\s*;\s*" + variable +
                                    r"\s*<\s*(\w+)", code[begin:begin + m.start()]):
                pass
            if loop and loop.group(1) in parameters:
                yield COUNTED, parameters.index(loop.group(1))


def function_heads(code):
    return [h for h in FUNCTION_HEAD.finditer(code) if h.group(1) not in NOT_FUNCTIONS]


def find_helpers(code, text, facility, entries, named, consuming, outside=None, found=None, heads=None):
    """The functions of one file that raise a number their caller gives: name -> (the number's
    parameter index, the raise entry at the end of the chain, {slot: parameter index or None} of
    the arguments set on the way to the raise, the same of those that reach it). A slot whose
    value is a parameter is set only by a call that gives that parameter. A helper that calls
    another is found in a later round; outside holds the helpers of other files this one sees,
    found those of this file already known, which need no second look."""
    heads = function_heads(code) if heads is None else heads
    opened = [h.end() for h in heads]
    ends, parameters_of = {}, {}
    outside = outside or {}
    helpers, fresh = {**outside, **(found or {})}, dict(outside) if found is not None else {**entries, **outside}
    for _ in range(3):
        if not fresh:
            break
        known = {**{name: None for name in entries}, **helpers}
        call = re.compile(r"(?<![\w.>:])(" + "|".join(map(re.escape, fresh)) + r")\s*\(")
        fresh = {}
        for m in call.finditer(code):
            at = bisect.bisect_right(opened, m.start()) - 1
            if at < 0:
                continue
            head = heads[at]
            name = head.group(1)
            # A raise entry's own definition stays the entry it is.
            if name in helpers or name in fresh or name in entries:
                continue
            body = head.end()
            if at not in ends:
                ends[at] = block_end(code, body - 1)
            if m.start() > ends[at]:
                continue
            if at not in parameters_of:
                parameters_of[at] = parameter_names(head.group(2))
            parameters = parameters_of[at]
            args = call_arguments(text, m.end() - 1)
            inner = known[m.group(1)]
            index = inner[0] if inner else entries[m.group(1)][0]
            if not args or index >= len(args):
                continue
            number = parameter_of(args[index], parameters)
            if number is None:
                continue
            entry = inner[1] if inner else m.group(1)
            sets, reaching = {}, {}
            if facility.get("slots"):
                for slot, value in slot_setters(code, text, facility, entry, body, m.start(), named):
                    depends = parameter_of(value, parameters) if value.strip() not in NULLS else None
                    sets[slot] = depends if sets.get(slot, depends) == depends else None
                for slot in slots_reaching(code, text, facility, body, m.start(), named, entry, consuming) or ():
                    reaching[slot] = sets.get(slot)
                for count in counted_slots(code, text, facility, entry, body, m.start(), parameters):
                    sets[count] = reaching[count] = None
                if inner:
                    for given, into in ((inner[2], sets), (inner[3], reaching)):
                        for slot, depends in given.items():
                            if isinstance(slot, tuple):
                                if slot[1] < len(args):
                                    count = number_of(args[slot[1]], named)
                                    outer = parameter_of(args[slot[1]], parameters)
                                    if count is not None:
                                        into.update(dict.fromkeys(range(min(count, 10))))
                                    elif outer is not None:
                                        into[(COUNTED, outer)] = None
                                continue
                            if depends is not None and (depends >= len(args) or args[depends].strip() in NULLS):
                                continue
                            into[slot] = parameter_of(args[depends], parameters) if depends is not None else None
            fresh[name] = (number, entry, sets, reaching)
        helpers.update(fresh)
    return {name: helper for name, helper in helpers.items() if name not in outside}


UNNAMED_NAMESPACE = re.compile(r"\bnamespace\s*\{")


def exported_definition(code, heads, name, ends):
    """Whether code defines the function name for other files to call: not static, not inside
    an unnamed namespace (ends: the file's unnamed namespaces' ends found so far, by start)."""
    for head in heads:
        if head.group(1) != name or re.match(r"(?:inline\s+)*static\b", head.group(0)):
            continue
        inside = False
        for m in UNNAMED_NAMESPACE.finditer(code, 0, head.start()):
            if m.start() not in ends:
                ends[m.start()] = block_end(code, m.end() - 1)
            inside = inside or head.start() < ends[m.start()]
        if not inside:
            return True
    return False


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def helper_index(files):
    """The helpers other files can call, built once for the facility's sources: name -> (the
    defining file, its helper, the headers that declare it); beside it header -> the headers it
    includes, and file name -> the headers of that name. A helper counts where a header declares
    it (or defines it inline) and no other file defines one of that name."""
    headers = {relative: (text, scan) for relative, text, scan, *_ in files if relative.endswith(".h")}
    by_name = {}
    for header in headers:
        by_name.setdefault(os.path.basename(header), []).append(header)
    index, defined = {}, {}
    for relative, _, scan, _, helpers, heads in files:
        ends = {}
        for name, helper in helpers.items():
            defined[name] = defined.get(name, 0) + 1
            if relative.endswith(".h"):
                index[name] = (relative, helper, [relative])
                continue
            if not exported_definition(scan, heads, name, ends):
                continue
            declaration = re.compile(r"(?<![\w.>:])" + re.escape(name) + r"\s*\([^;{}]*\)\s*(?:const\s*)?;")
            declaring = [header for header, (_, code) in headers.items() if name in code and declaration.search(code)]
            if declaring:
                index[name] = (relative, helper, declaring)
    direct = {header: resolved_includes(header, text, by_name) for header, (text, _) in headers.items()}
    return {name: entry for name, entry in index.items() if defined[name] == 1}, direct, by_name


def resolved_includes(relative, text, by_name):
    """The headers of the sources that the file at relative includes by "name": the one beside it
    or under the folder the name gives, else every header of that file name."""
    folder = os.path.dirname(relative)
    found = []
    for included in INCLUDE.findall(text):
        candidates = by_name.get(os.path.basename(included), [])
        near = [c for c in candidates if c == os.path.normpath(os.path.join(folder, included))] or \
               [c for c in candidates if c == included or c.endswith("/" + included)]
        found += near or candidates
    return found


def visible_helpers(relative, text, heads, index):
    """The helpers of other files that the file at relative calls through the headers it
    includes, directly or through other headers, and does not define again itself."""
    exported, direct, by_name = index
    if not exported:
        return {}
    wanted = {name: entry for name, entry in exported.items() if entry[0] != relative and name in text}
    if not wanted:
        return {}
    seen, todo = set(), resolved_includes(relative, text, by_name)
    while todo:
        header = todo.pop()
        if header not in seen:
            seen.add(header)
            todo += direct.get(header, [])
    own = {head.group(1) for head in heads}
    return {name: helper for name, (_, helper, declaring) in wanted.items()
            if name not in own and any(header in seen for header in declaring)}


def given_slots(slots, args, named, unknown=()):
    """The slots a helper's call sets: those not hanging on a parameter the call leaves out, and
    as many from $0 on as the call's count says (unknown when the count is no number)."""
    given = set()
    for slot, depends in slots.items():
        if isinstance(slot, tuple):
            count = number_of(args[slot[1]], named) if slot[1] < len(args) else 0
            given |= set(range(min(count, 10))) if count is not None else set(unknown)
        elif depends is None or (depends < len(args) and args[depends].strip() not in NULLS):
            given.add(slot)
    return given


def prepared(path, cache):
    """A source's text without comments, the same with its literals blanked, its constants and
    its function heads: read once for every facility whose roots hold it."""
    if path not in cache:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        scan = blank_literals(text)
        cache[path] = (text, scan, constants(text), function_heads(scan))
    return cache[path]


# A value's casts, which do not change the number: static_cast<T>(x), T(x) of an integer type,
# (T)x.
FUNCTIONAL_CAST = re.compile(r"(?:static_cast<[^<>]+>|(?:std::)?u?int(?:8|16|32|64)_t|int|unsigned|long|short)\s*\(")
C_CAST = re.compile(r"\((?:const\s+)?(?:std::)?[A-Za-z_]\w*\s*\**\)\s*(?=[\w(])")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
TABLE_ROW = re.compile(r"([A-Za-z_]\w*)\s*\[[^\[\]]*\](?:\s*(?:\.|->)\s*([A-Za-z_]\w*))?")
FIELD = re.compile(r"(?:[A-Za-z_][\w\[\]]*\s*(?:->|\.)\s*)*([A-Za-z_]\w*)\s*(?:->|\.)\s*([A-Za-z_]\w*)")
FIELD_ROW = re.compile(FIELD.pattern + r"\s*\[([^\[\]]*)\]")
MEMBER_CAST = r"static_cast<[\w\s:*]+>\((?:[A-Za-z_][\w\[\]]*\s*(?:->|\.)\s*)+[A-Za-z_][\w\[\]]*\)"
CALL = re.compile(r"([A-Za-z_]\w*)\s*\(")
INTEGRAL = re.compile(r"\b(?:(?:std::)?u?int(?:8|16|32|64)_t|int|unsigned|long|short)\b")


def uncast(argument):
    """The argument without the parentheses and integer casts around it."""
    while True:
        argument = argument.strip()
        if argument.startswith("(") and argument.endswith(")") and call_arguments(argument, 0) == [argument[1:-1]]:
            argument = argument[1:-1]
            continue
        m = FUNCTIONAL_CAST.match(argument)
        if m and argument.endswith(")") and call_arguments(argument, m.end() - 1) == [argument[m.end():-1].strip()]:
            argument = argument[m.end():-1]
            continue
        m = C_CAST.match(argument)
        if m:
            argument = argument[m.end():]
            continue
        return argument


def top_level_items(body):
    """The items of a braced initializer's inside, split at its top-level commas."""
    return [item for item in (call_arguments("(" + body + ")", 0) or []) if item.strip()]


def member_names(body):
    """The names of a struct's members, in order, from the inside of its braces."""
    names = []
    for declaration in body.split(";"):
        declaration = re.sub(r"\[[^\]]*\]|=[^,]*|\{[^}]*\}", " ", declaration)
        if re.search(r"\(", declaration):
            continue
        for part in declaration.split(","):
            words = re.findall(r"[A-Za-z_]\w*", part)
            if words and words[-1] not in ("const", "struct"):
                names.append(words[-1])
    return names


class Resolver:
    """The numbers a raise's argument can be where it is no literal and no constant: a local
    variable given constants (each value it is given that is one counts), a parameter of a
    function that raises nothing itself (the values its callers pass), a row of a constant
    table of numbers (every row, or the one member of a table of records), the answers of a
    function of the same file, a record's member that the facility's sources assign constants
    to. Each number comes with the file and line where it is written."""

    DEPTH = 4

    def __init__(self, files, entries, aliases=None):
        self.entries = entries
        self.aliases = aliases or {}
        self.files = {relative: (text, scan, named, heads, helpers) for relative, text, scan, named, helpers, heads
                      in files}
        self.opened = {relative: [h.end() for h in heads] for relative, _, _, _, _, heads in files}
        self.ends = {}
        self.memo = {}
        self.definitions = {}
        for relative, _, scan, _, _, heads in files:
            for head in heads:
                static = re.match(r"(?:inline\s+)*static\b", head.group(0)) is not None
                self.definitions.setdefault(head.group(1), []).append((relative, static))

    def enclosing(self, relative, position):
        """(head, body start, body end) of the function that holds position, or None."""
        heads = self.files[relative][3]
        at = bisect.bisect_right(self.opened[relative], position) - 1
        while at >= 0:
            head = heads[at]
            key = (relative, at)
            if key not in self.ends:
                self.ends[key] = block_end(self.files[relative][1], head.end() - 1)
            if position <= self.ends[key]:
                return head, head.end(), self.ends[key]
            at -= 1
        return None

    def line(self, relative, position):
        return self.files[relative][0].count("\n", 0, position) + 1

    def numbers(self, argument, relative, position, depth=0):
        argument = uncast(argument)
        text, scan, named, heads, helpers = self.files[relative]
        branches = ternary_branches(argument)
        if branches:
            return [found for branch in branches for found in self.numbers(branch, relative, position, depth)]
        number = number_of(argument, named)
        if number is not None:
            return [(number, relative, self.line(relative, position), False)] if number else []
        if depth >= self.DEPTH:
            return []
        key = (argument, relative, position, depth)
        if key not in self.memo:
            self.memo[key] = []
            self.memo[key] = self.resolve(argument, relative, position, depth)
        return self.memo[key]

    def resolve(self, argument, relative, position, depth):
        if IDENTIFIER.fullmatch(argument):
            return self.variable(argument, relative, position, depth)
        m = TABLE_ROW.fullmatch(argument)
        if m:
            return self.table(m.group(1), m.group(2), relative)
        m = CALL.match(argument)
        if m and self.whole_call(argument, m):
            return self.answers(m.group(1), relative, depth)
        m = FIELD.fullmatch(argument)
        if m:
            return self.member(m.group(1), m.group(2), depth)
        m = FIELD_ROW.fullmatch(argument)
        if m:
            return self.member(m.group(1), m.group(2), depth, m.group(3).strip())
        return []

    @staticmethod
    def whole_call(argument, m):
        """Whether the argument is one call, its parentheses closing at its end."""
        depth = 0
        for at in range(m.end() - 1, len(argument)):
            c = argument[at]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
                if depth == 0:
                    return at == len(argument) - 1
        return False

    def variable(self, name, relative, position, depth):
        text, scan, named, heads, helpers = self.files[relative]
        around = self.enclosing(relative, position)
        if not around:
            return []
        head, begin, end = around
        found = []
        # A value is read up to the first ";", "," or ")", or as the cast of a record's member
        # it is (static_cast<int32_t>(ctx->vector->name)).
        given = re.compile(r"(?<![\w.>:])" + re.escape(name) + r"\s*(?:=(?!=)\s*(?:(?P<cast>" + MEMBER_CAST +
                           r")|(?P<value>[^;{}]*?))\s*[;,)]|\{(?P<init>[^{};]*)\}\s*[;,])")
        for m in given.finditer(scan, begin, end):
            group = next(g for g in ("cast", "value", "init") if m.group(g) is not None)
            found += self.numbers(text[m.start(group):m.end(group)], relative, m.start(), depth + 1)
        parameters = parameter_names(head.group(2))
        if name in parameters and head.group(1) not in helpers and head.group(1) not in self.entries:
            found += self.passed(head.group(1), parameters.index(name), len(parameters), relative, depth)
        return found

    def passed(self, function, index, count, relative, depth):
        """The numbers the callers of function pass as its parameter index: the callers of its
        own file when it is static or defined in more than one file, else of every file."""
        definitions = self.definitions.get(function, [])
        shared = len(definitions) == 1 and not definitions[0][1]
        found = []
        call = re.compile(re.escape(function) + r"\s*\(")
        for where in (self.files if shared else [relative]):
            text, scan, _, heads, _ = self.files[where]
            if function not in scan:
                continue
            own = {h.start(1) for h in heads if h.group(1) == function}
            for m in call.finditer(scan):
                if m.start() in own or m.start() and (scan[m.start() - 1].isalnum() or scan[m.start() - 1] in "_:"):
                    continue
                args = call_arguments(text, m.end() - 1)
                if args and index < len(args) <= count:
                    found += self.numbers(args[index], where, m.start(), depth + 1)
        return [(number, where, line, True) for number, where, line, _ in found]

    def table(self, name, member, relative):
        """Every number of the constant table name of the file (its rows, or the member of
        its records), or none when it is no table of numbers."""
        text, scan, named, heads, helpers = self.files[relative]
        m = re.search(r"(?P<type>[\w:<>]+)\s+" + re.escape(name) + r"\s*\[[^\]]*\](?:\s*\[[^\]]*\])?\s*=?\s*\{", scan)
        struct = None
        if not m:
            m = re.search(r"\bstruct\s*(?:\w+\s*)?\{(?P<members>[^{}]*)\}\s*" + re.escape(name) +
                          r"\s*\[[^\]]*\]\s*=?\s*\{", scan)
            if not m:
                return []
            struct = m.group("members")
        elif member:
            kind = m.group("type").split("::")[-1]
            d = re.search(r"\bstruct\s+" + re.escape(kind) + r"\s*\{(?P<members>[^{}]*)\}", scan)
            if not d:
                return []
            struct = d.group("members")
        elif not INTEGRAL.search(m.group("type")) and not m.group("type").endswith("_t") and \
                m.group("type") not in ("DWORD", "WORD", "UINT", "ULONG", "LONG"):
            return []
        body = text[m.end():block_end(scan, m.end() - 1)]
        line = self.line(relative, m.start())
        values = []
        if struct is None or not member:
            for item in top_level_items(body):
                for row in ([item] if not item.strip().startswith("{") else top_level_items(item.strip()[1:-1])):
                    values.append(row)
        else:
            members = member_names(struct)
            if member not in members:
                return []
            at = members.index(member)
            for item in top_level_items(body):
                item = item.strip()
                if not item.startswith("{"):
                    continue
                fields = top_level_items(item[1:-1])
                designated = [f for f in fields if re.match(r"\s*\." + re.escape(member) + r"\s*=", f)]
                if designated:
                    values.append(designated[0].split("=", 1)[1])
                elif at < len(fields) and not fields[at].strip().startswith("."):
                    values.append(fields[at])
        found = []
        for value in values:
            number = number_of(uncast(value), named)
            if number:
                found.append((number, relative, line, False))
        return found

    def answers(self, function, relative, depth):
        """The numbers a function of the same file answers with (none of 0 or 1)."""
        text, scan, named, heads, helpers = self.files[relative]
        found = []
        for head in heads:
            if head.group(1) != function:
                continue
            end = block_end(scan, head.end() - 1)
            for r in re.finditer(r"\breturn\b([^;]*);", scan[head.end():end]):
                at = head.end() + r.start()
                expression = text[head.end() + r.start(1):head.end() + r.end(1)]
                found += [f for f in self.numbers(expression, relative, at, depth + 1) if f[0] > 1]
        return found

    def member(self, record, name, depth, row=None):
        """The numbers the facility's sources assign to a member of this name (its row row of
        an array member) of a record called by the same name (so, most likely, of the same
        kind), or by the names raise_entries.txt gives it (members RECORD NAME ...: a host
        fills the record under another name, v->name for ctx->vector->name; a NAME that is a
        struct of the facility gives the member's default there, int32_t name = ...;)."""
        key = ("member", record, name, row)
        if key in self.memo:
            return self.memo[key]
        self.memo[key] = []
        index = "" if row is None else r"\s*\[\s*" + (re.escape(row) if row.isdigit() else r"[^\]]*") + r"\s*\]"
        assigned = r"\s*(?:->|\.)\s*" + re.escape(name) + index + r"\s*=(?!=)\s*([^;{}]*?)\s*;"
        found = []
        for other in [record] + self.aliases.get(record, []):
            found += self.assigned(re.compile(re.escape(other) + assigned), name, other, depth)
            if row is None and other != record:
                found += self.defaults(other, name, depth)
        found = [(number, where, line, True) for number, where, line, _ in found]
        self.memo[key] = found
        return found

    def defaults(self, kind, name, depth):
        """The numbers of the default a struct kind of the facility gives its member name."""
        found = []
        default = re.compile(r"\b(?:u?int(?:8|16|32|64)_t|int|intptr_t|long)\s+" + re.escape(name) +
                             r"\s*=(?!=)\s*([^;{}]*?)\s*;")
        for where, (text, scan, *_) in self.files.items():
            if kind not in scan:
                continue
            for m in re.finditer(r"\b(?:struct|class)\s+" + re.escape(kind) + r"\s*(?::[^{;]*)?\{", scan):
                for d in default.finditer(scan, m.end(), block_end(scan, m.end() - 1)):
                    found += self.numbers(text[d.start(1):d.end(1)], where, d.start(), depth + 1)
        return found

    def assigned(self, given, name, record, depth):
        """The numbers of the assignments given finds in the facility's sources."""
        found = []
        for where, (text, scan, *_) in self.files.items():
            if name not in scan or record not in scan:
                continue
            for m in given.finditer(scan):
                if m.start() and (scan[m.start() - 1].isalnum() or scan[m.start() - 1] in "_.>"):
                    continue
                found += self.numbers(text[m.start(1):m.end(1)], where, m.start(), depth + 1)
        return found


def with_header_constants(files, index, cache, root):
    """The files, each with the constants of the facility's headers it includes, directly or
    through other headers, beside its own (its own first)."""
    _, direct, by_name = index
    own = {relative: named for relative, _, _, named, _, _ in files}
    out = []
    for relative, text, scan, named, helpers, heads in files:
        seen, todo = set(), resolved_includes(relative, text, by_name) if by_name else []
        while todo:
            header = todo.pop()
            if header not in seen:
                seen.add(header)
                todo += direct.get(header, [])
        headers = [own[header] for header in sorted(seen) if own.get(header) and header != relative]
        out.append((relative, text, scan, collections.ChainMap(named, *headers) if headers else named, helpers,
                    heads))
    return out


def raises(root, facility, cache):
    """(number, path, line, argument count or None, first file or None, (markers set, markers
    reaching) or (None, None)) of every raise site."""
    # The generated header's names, as cmake/message_names.py makes them.
    generated = {}
    if "names" in facility:
        generated = {name: number for number, name in message_names.names(
            read_texts(message_file(root, facility)), facility["names"]).items()}
    names = {name.lstrip("."): (index, args_from, first) for name, index, args_from, first in facility["calls"]}
    # A name written ".name" is a member function, called after "." or "->"; the others are
    # plain functions.
    plain = [re.escape(n) for n, *_ in facility["calls"] if not n.startswith(".")]
    members = [re.escape(n[1:]) for n, *_ in facility["calls"] if n.startswith(".")]
    forms = ([r"(?<![\w.>:])(?:" + "|".join(plain) + ")"] if plain else []) + \
            ([r"(?<=[.>])(?:" + "|".join(members) + ")"] if members else [])
    call = re.compile("(" + "|".join(forms) + r")\s*\(") if forms else None
    # The raises that format the arguments set before them, and so clear them.
    formatting = sorted({c for _, _, calls in facility.get("slots", []) for c in calls})
    consuming = re.compile(r"(?<![\w.>:])(?:" + "|".join(map(re.escape, formatting)) + r")\s*\(") \
        if formatting else None
    files = []
    for path in sources(root, facility["roots"]):
        text, scan, own_constants, heads = prepared(path, cache)
        named = {**generated, **own_constants}
        heads = heads if call else []
        helpers = find_helpers(scan, text, facility, names, named, consuming, heads=heads) if call else {}
        files.append((os.path.relpath(path, root), text, scan, named, helpers, heads))
    exported = helper_index(files) if call else ({}, {}, {})
    files = with_header_constants(files, exported, cache, root)
    resolver = Resolver(files, names, facility.get("members"))
    for relative, text, scan, named, helpers, heads in files:
        starts = [m.end() for m in FUNCTION_START.finditer(text)] if "slots" in facility else []
        code = scan if "slots" in facility else text
        outside = visible_helpers(relative, text, heads, exported)
        if outside:
            # This file's own helpers may raise through another file's.
            helpers = {**outside, **find_helpers(scan, text, facility, names, named, consuming, outside, helpers,
                                                       heads)}
        # A helper's call raises too, and so uses up the arguments set before it.
        used_up = re.compile(consuming.pattern[:-len(r")\s*\(")] + "".join("|" + re.escape(h) for h in helpers) +
                             r")\s*\(") if consuming and helpers else consuming
        calls = re.compile(call.pattern[:-len(r")\s*\(")] + r"|(?<![\w.>:])(?:" +
                           "|".join(map(re.escape, helpers)) + r"))\s*\(") if helpers else call
        if call:
            for m in calls.finditer(text):
                # A definition or declaration names the parameters' types, not a number.
                before = text[max(0, m.start() - 40):m.start()]
                if re.search(r"\b(void|int32_t|int|const char \*|std::string|uint32_t)\s*$", before):
                    continue
                helper = helpers.get(m.group(1))
                if helper:
                    index, args_from, first, entry = helper[0], None, None, helper[1]
                else:
                    (index, args_from, first), entry = names[m.group(1)], m.group(1)
                args = call_arguments(text, m.end() - 1)
                if not args or index >= len(args):
                    continue
                count = len(given_arguments(args[args_from:])) if args_from is not None else None
                slots = reaching = None
                if args_from is None:
                    slots = slots_set(text, facility, starts, m.start(), named, entry)
                    begin = max((s for s in starts if s < m.start()), default=0)
                    reaching = slots_reaching(code, text, facility, begin, m.start(), named, entry, used_up)
                    if helper and slots is not None:
                        # A count the check cannot read leaves every marker set and none
                        # held against the text.
                        slots |= given_slots(helper[2], args, named, range(10))
                        reaching |= given_slots(helper[3], args, named)
                direct = numbers_of(args[index], named)
                for number, where, line, _ in resolver.numbers(args[index], relative, m.start()):
                    # A number held in a variable is given on one way among several, whose
                    # arguments the sets before this raise do not tell apart: it is held to
                    # its text alone.
                    yield number, where, line, count, first, (slots, reaching) if direct else (None, None)
        for table in facility["tables"]:
            for m in table.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                for value in re.findall(r"\b\d+\b", m.group("numbers")):
                    if int(value):
                        yield int(value), relative, line, None, None, (None, None)
        for name in facility.get("returns", []):
            for m in re.finditer(r"\b" + re.escape(name) + r"\s*\([^;{)]*\)\s*\{", text):
                body = text[m.end():block_end(text, m.end() - 1)]
                for r in re.finditer(r"\breturn\b([^;]*);", body):
                    # The numbers compared with are the conditions', not messages.
                    expression = re.sub(r"[=!<>]=\s*\d+", "", r.group(1))
                    line = text.count("\n", 0, m.end() + r.start()) + 1
                    for value in re.findall(r"(?<![\w.])\d+(?![\w.])", expression):
                        if int(value) > 1:
                            yield int(value), relative, line, None, None, (None, None)
        for span in facility.get("spans", []):
            for m in span.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                groups = m.groupdict()
                # The first number may be a constant's name (NAME + i).
                first = number_of(m.group("first"), named)
                if first is None:
                    continue
                last = int(groups["last"]) if groups.get("last") else first + int(groups["count"]) - 1
                for value in range(first, last + 1):
                    yield value, relative, line, None, None, (None, None)


def indexed_raises(root, facility):
    """(number, path, line, None, None) of every call that issues a row of the indexed table."""
    if "indexed" not in facility:
        return
    source, pattern, calls = facility["indexed"]
    with open(os.path.join(root, source), encoding="utf-8") as f:
        rows = [int(m.group("number")) for m in pattern.finditer(strip_comments(f.read()))]
    call = re.compile(r"(?<![\w.>:])(" + "|".join(map(re.escape, calls)) + r")\s*\(")
    for path in sources(root, facility["roots"]):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        named = constants(text)
        for m in call.finditer(text):
            args = call_arguments(text, m.end() - 1)
            index = calls[m.group(1)]
            if not args or index >= len(args):
                continue
            row = number_of(args[index], named)
            if row is not None and 0 <= row < len(rows):
                yield rows[row], os.path.relpath(path, root), text.count("\n", 0, m.start()) + 1, None, None, \
                    (None, None)


def builtin_texts(root, facility):
    texts = {}
    for source, pattern in facility["builtin"]:
        with open(os.path.join(root, source), encoding="utf-8") as f:
            for m in pattern.finditer(f.read()):
                texts[int(m.group("number"))] = m.group("text")
    return texts


def qde_codes(root):
    """The language environment's named error codes: a module word and a number each. Those of
    the shared layers below it (common/) count for the modules the environment has a file for:
    their codes reach its message window as its own do."""
    for path in sources(root, ["langenv", "common"]):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        shared = os.path.relpath(path, root).startswith("common" + os.sep)
        for m in re.finditer(r"\b([A-Z][A-Z0-9_]*_ERR_[A-Z0-9_]*)(?:\s*=\s*|\s+)0x([0-9A-Fa-f]{8})u?", text):
            code = int(m.group(2), 16)
            letters = "".join("abcdefghijklmnopqrstuvwxyz"[min((code >> (27 - 5 * i)) & 0x1F, 25)] for i in range(5))
            if shared and not os.path.isfile(os.path.join(root, "msg", "QDE", letters + ".msg")):
                continue
            yield letters, code & 0x7F, os.path.relpath(path, root), text.count("\n", 0, m.start()) + 1, m.group(1)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    listing = "--list" in sys.argv
    entries = os.path.join(HERE, "raise_entries.txt")
    if "--entries" in sys.argv:
        entries = sys.argv[sys.argv.index("--entries") + 1]
    facilities = read_entries(entries)
    known = read_known_missing(os.path.join(HERE, "known_missing.txt"))
    failures, missing, incomplete, cache = [], {}, set(), {}
    for name, facility in facilities.items():
        texts = read_texts(message_file(root, facility))
        builtin = builtin_texts(root, facility)
        seen = set()
        for number, path, line, count, first, (slots, reaching) in [*raises(root, facility, cache),
                                                                     *indexed_raises(root, facility)]:
            text = texts.get(number, builtin.get(number))
            if first:
                text = read_texts(os.path.join(root, "msg", first + ".msg")).get(number, text)
            if text is None:
                if (name, number) not in seen:
                    missing.setdefault(name, set()).add(number)
                seen.add((name, number))
                if (name, number) not in known:
                    failures.append(f"{path}:{line}: {name} {number} has no text")
                continue
            markers = len(MARKER.findall(text.replace("%%", "")))
            if count is not None and markers != count:
                if (name, number) in known:
                    incomplete.add((name, number))
                    continue
                failures.append(f"{path}:{line}: {name} {number} passes {count} argument(s) to a text with "
                                f"{markers} marker(s): {text}")
            if slots is not None:
                unset = sorted({int(n) for n in re.findall(r"\$(\d)", text)} - slots)
                if unset and (name, number) not in known:
                    failures.append(f"{path}:{line}: {name} {number} sets no argument for "
                                    f"{', '.join('$' + str(n) for n in unset)} of its text: {text}")
                elif unset:
                    incomplete.add((name, number))
            if reaching is not None:
                unshown = sorted(reaching - {int(n) for n in re.findall(r"\$(\d)", text)})
                if unshown and (name, number) not in known:
                    failures.append(f"{path}:{line}: {name} {number} sets "
                                    f"{', '.join('$' + str(n) for n in unshown)} that its text never shows: {text}")
                elif unshown:
                    incomplete.add((name, number))
        for number in builtin:
            if number in texts and len(MARKER.findall(texts[number])) != len(MARKER.findall(builtin[number])):
                failures.append(f"msg/{facility['file']}.msg: {name} {number} has other markers than its built-in text")
    # The language environment's codes: one file per module word under product QDE.
    named_codes = list(qde_codes(root))
    for module, number, path, line, ident in named_codes:
        name = "QDE/" + module
        texts = read_texts(os.path.join(root, "msg", "QDE", module + ".msg"))
        if number not in texts:
            missing.setdefault(name, set()).add(number)
            if (name, number) not in known:
                failures.append(f"{path}:{line}: {ident} ({module} {number}) has no text in msg/QDE/{module}.msg")
    # Their pushes with arguments: caxerNpush(context, CODE, N texts).
    codes = {}
    for module, number, path, line, ident in named_codes:
        codes.setdefault(ident, (module, number))
    for path in sources(root, ["langenv"]):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())
        for m in re.finditer(r"\bcaxer([0-4])push\s*\(\s*[^,]+,\s*([A-Z][A-Z0-9_]*_ERR_[A-Z0-9_]*)\b", text):
            if m.group(2) not in codes:
                continue
            module, number = codes[m.group(2)]
            message = read_texts(os.path.join(root, "msg", "QDE", module + ".msg")).get(number)
            markers = len(MARKER.findall(message)) if message is not None else None
            if markers is not None and markers != int(m.group(1)):
                line = text.count("\n", 0, m.start()) + 1
                failures.append(f"{os.path.relpath(path, root)}:{line}: {m.group(2)} ({module} {number}) passes "
                                f"{m.group(1)} argument(s) to a text with {markers} marker(s): {message}")
    for name, number in sorted(known):
        if number not in missing.get(name, set()) and (name, number) not in incomplete:
            failures.append(f"testing/messages/known_missing.txt: {name} {number} is whole now: "
                            f"take it off the list")
    if listing:
        for name in sorted(missing):
            numbers = sorted(missing[name])
            print(f"{name}: {len(numbers)}: {' '.join(map(str, numbers))}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
