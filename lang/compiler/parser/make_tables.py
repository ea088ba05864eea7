#!/usr/bin/python3
# Builds a parser's compressed LALR tables from bison's XML report of a grammar and its
# nonterminal list: terminal and nonterminal tables, rule lengths and left sides, default rules,
# shared entry lists by row class, and the goto pairs of every nonterminal; then the same actions
# and gotos overlaid in two small tables, and one ph1_grammar_tables record of them all for the
# shared lookups of lalr_tables.h. Any grammar whose %token lines give each terminal its code and
# display name will do; the names of what it writes start with the prefix.
#
# Usage: make_tables.py GRAMMAR.y REPORT.xml NONTERMINALS.txt OUT.cpp
#            [--prefix ph1] [--start compilation] [--header parse_tables.h] [--error-code 258]
#            [--rule-texts yes]
# With --rule-texts, each rule's text ("lhs: rhs symbols") is written too, so that a parser can
# bind its reduction actions to rules by text rather than by number.
import re
import sys
import xml.etree.ElementTree as ET

NONTERMINAL_BASE = 4096


def c_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n') + '"'


def comb(rows, width):
    """First-fit overlay of sparse rows ({column: value}): a base per row, distinct for rows
    with entries, and the table of (check, value) slots, padded so that base + any column
    stays inside it."""
    check = []
    value = []
    bases = [0] * len(rows)
    used = set()
    for r in sorted(range(len(rows)), key=lambda r: -len(rows[r])):
        cols = sorted(rows[r])
        if not cols:
            continue
        base = 0
        while base in used or any(base + c < len(check) and check[base + c] >= 0 for c in cols):
            base += 1
        used.add(base)
        bases[r] = base
        need = base + cols[-1] + 1
        if need > len(check):
            check.extend([-1] * (need - len(check)))
            value.extend([0] * (need - len(value)))
        for c in cols:
            check[base + c] = c
            value[base + c] = rows[r][c]
    # A row without entries lies past every entry, where no check can answer it.
    for r, row in enumerate(rows):
        if not row:
            bases[r] = len(check)
    pad = max(bases) + width
    if pad > len(check):
        check.extend([-1] * (pad - len(check)))
        value.extend([0] * (pad - len(value)))
    return bases, list(zip(check, value))


def write_comb(w, name, table):
    w('const ph1_comb_slot %s[%d] = {' % (name, len(table)))
    for i in range(0, len(table), 8):
        w('    ' + ' '.join('{%d, %d},' % slot for slot in table[i:i + 8]))
    w('};')


def main(grammar_path, report_path, nonterminal_path, out_path, prefix='ph1', start_name='compilation',
         header_name='parse_tables.h', error_code=258, rule_texts='no'):
    def N(name):
        return prefix + '_' + name

    SIZE = prefix.upper()
    # Terminal table order: end of file, the error token, then the grammar's declarations.
    terminals = [(0, 'end-of-file'), (error_code, 'error')]
    declared = {}
    spelled = {}
    in_tokens = False
    for line in open(grammar_path):
        if line.startswith('%token'):
            in_tokens = True
            continue
        if in_tokens and line.strip() == ';':
            break
        if not in_tokens:
            continue
        for ch in re.findall(r"'(.)'", line):
            terminals.append((ord(ch), ch))
            declared["'" + ch + "'"] = ord(ch)
        m = re.match(r'\s+(\w+) (\d+) "((?:[^"\\]|\\.)*)"', line)
        if m:
            name = m.group(3).replace('\\"', '"')
            terminals.append((int(m.group(2)), name))
            declared[m.group(1)] = int(m.group(2))
            spelled[c_string(name)] = m.group(1)

    nonterminals = []
    for line in open(nonterminal_path):
        if line.startswith('#'):
            continue
        name, _, description = line.rstrip('\n').partition('\t')
        nonterminals.append((name, description))
    nt_index = {name: i for i, (name, _) in enumerate(nonterminals)}

    root = ET.parse(report_path).getroot()
    token_of = {}
    for t in root.iter('terminal'):
        token_of[t.get('name')] = int(t.get('token-number'))
    token_of['$end'] = 0
    for name, code in declared.items():
        token_of[name] = code
    for t in root.iter('nonterminal'):
        if t.get('usefulness') == 'useful' and t.get('name') not in nt_index:
            sys.exit('nonterminal %s missing from %s' % (t.get('name'), nonterminal_path))

    rules = {}
    texts = {}
    for r in root.find('grammar').find('rules'):
        number = int(r.get('number'))
        lhs = r.find('lhs').text
        rhs = r.find('rhs')
        length = len([s for s in rhs if s.tag == 'symbol'])
        rules[number] = (nt_index[lhs], length)
        # bison's report names a terminal by its display name; the text keeps the grammar's.
        texts[number] = lhs + ':' + ''.join(' ' + spelled.get(s.text, s.text) for s in rhs if s.tag == 'symbol')
    rule_count = max(rules) + 1

    states = root.find('automaton').findall('state')
    # The automaton of the grammar augmented over its start rule: rule 0 ($accept: compilation
    # end-of-file) is numbered like the others and the start item sits above it, so state 0 also
    # has a goto on $accept, to a state of its own, and bison's state after end of file (rule 0
    # complete) stays. Neither state has an entry or a default rule, so no run stays in them: the
    # driver accepts on end of file in the state before, and a repair that assumes $accept in
    # state 0 fails its look-ahead test.
    final = None
    for s in states:
        for tr in s.find('actions').find('transitions'):
            if tr.get('type') == 'shift' and tr.get('symbol') == '$end':
                final = int(tr.get('state'))

    start_symbol = NONTERMINAL_BASE + nt_index[start_name]
    defaults = []
    lists = []
    gotos = {}
    for s in states:
        n = int(s.get('number'))
        if n == final:
            defaults.append(0)
            lists.append(())
            continue
        actions = s.find('actions')
        entries = []
        for tr in actions.find('transitions'):
            sym = tr.get('symbol')
            target = int(tr.get('state'))
            if tr.get('type') == 'shift':
                if sym == '$end':
                    entries.insert(0, (-2, start_symbol, 0))
                    entries.append((0, 1, 0))
                else:
                    entries.append((token_of[sym], 2, target))
            else:
                gotos.setdefault(nt_index[sym], []).append((n, target))
        # bison lists every look-ahead of every reduction (lr.default-reduction=accepting); the
        # default rule is the reduction with the most look-aheads, a tie going to the later
        # rule, and only the other reductions stay as entries. Which reduction a state takes by
        # default never changes what parses or the repairs and reports (an error is found before
        # the next shift either way); the tie rule decides which states share an entry list.
        reductions = [(token_of[red.get('symbol')], int(red.get('rule')))
                      for red in actions.find('reductions') if red.get('enabled') == 'true']
        counts = {}
        for _, rule in reductions:
            counts[rule] = counts.get(rule, 0) + 1
        default = max(counts, key=lambda r: (counts[r], r)) if counts else 0
        entries.extend((token, 3, rule) for token, rule in reductions if rule != default)
        defaults.append(default)
        lists.append(tuple(entries))
    defaults.append(0)
    lists.append(())
    gotos[nt_index['$accept']] = [(0, len(lists) - 1)]

    row_of = {}
    row_class = []
    row_lists = []
    for entries in lists:
        if entries not in row_of:
            row_of[entries] = len(row_lists)
            row_lists.append(entries)
        row_class.append(row_of[entries])

    out = []
    w = out.append
    w('// Generated by make_tables.py from %s and %s; do not edit.' % (grammar_path.split('/')[-1], nonterminal_path.split('/')[-1]))
    w('#include "%s"' % header_name)
    w('')
    w('const ph1_terminal ' + N('terminals') + '[%d]' % len(terminals) + ' = {')
    for code, name in terminals:
        w('    {%d, %s},' % (code, c_string(name)))
    w('};')
    w('')
    w('const char *const ' + N('nonterminal_descriptions') + '[%d]' % len(nonterminals) + ' = {')
    for name, description in nonterminals:
        w('    %s,  // %s' % (c_string(description), name))
    w('};')
    w('')
    w('const ph1_rule ' + N('rules') + '[%d]' % rule_count + ' = {')
    for i in range(0, rule_count, 8):
        w('    ' + ' '.join('{%d, %d},' % rules[r] for r in range(i, min(i + 8, rule_count))))
    w('};')
    w('')
    w('const int16_t ' + N('default_rule') + '[%d]' % len(lists) + ' = {')
    w('    ' + ', '.join(str(d) for d in defaults))
    w('};')
    w('const int16_t ' + N('row_class') + '[%d]' % len(lists) + ' = {')
    w('    ' + ', '.join(str(c) for c in row_class))
    w('};')
    starts = []
    flat = []
    for entries in row_lists:
        starts.append(len(flat))
        flat.extend(entries)
        flat.append((-1, 0, 0))
    w('const int16_t ' + N('row_start') + '[%d]' % len(row_lists) + ' = {')
    w('    ' + ', '.join(str(s) for s in starts))
    w('};')
    w('const ph1_entry ' + N('entries') + '[%d] = {' % len(flat))
    for e in flat:
        w('    {%d, %d, %d},' % e)
    w('};')
    w('')
    begin = []
    from_states = []
    to_states = []
    for i in range(len(nonterminals)):
        begin.append(len(from_states))
        for f, t in sorted(gotos.get(i, [])):
            from_states.append(f)
            to_states.append(t)
    begin.append(len(from_states))
    w('const int16_t ' + N('goto_start') + '[%d]' % (len(nonterminals) + 1) + ' = {')
    w('    ' + ', '.join(str(b) for b in begin))
    w('};')
    w('const int16_t ' + N('goto_from') + '[%d] = {' % max(1, len(from_states)))
    w('    ' + ', '.join(str(f) for f in from_states))
    w('};')
    w('const int16_t ' + N('goto_to') + '[%d] = {' % max(1, len(to_states)))
    w('    ' + ', '.join(str(t) for t in to_states))
    w('};')
    w('')
    header = {
        SIZE + '_TERMINAL_COUNT': len(terminals),
        SIZE + '_NONTERMINAL_COUNT': len(nonterminals),
        SIZE + '_RULE_COUNT': rule_count,
        SIZE + '_STATE_COUNT': len(lists),
        SIZE + '_ROW_CLASS_COUNT': len(row_lists),
    }
    # The entry lists again for lookups in runs without a named start, and the goto pairs again,
    # each as rows overlaid in one small table (a comb): a row's entry for column c sits at
    # base + c and is its own only when that slot's check holds c. Action entries are the type
    # times 1024 plus the value; a state's action row is its row class's, its goto row has the
    # nonterminals as columns.
    column = {code: i for i, (code, _) in enumerate(terminals)}
    action_rows = []
    for entries in row_lists:
        row = {}
        for token, kind, value in entries:
            if token >= 0 and not (kind == 1 and token != 0) and column[token] not in row:
                row[column[token]] = kind * 1024 + value
        action_rows.append(row)
    action_base, action_table = comb(action_rows, len(terminals))
    goto_rows = [{} for _ in lists]
    for i in range(len(nonterminals)):
        for f, t in gotos.get(i, []):
            goto_rows[f][i] = t
    goto_base, goto_table = comb(goto_rows, len(nonterminals))
    w('const ph1_state_row ' + N('state_rows') + '[%d]' % len(lists) + ' = {')
    for state, rc in enumerate(row_class):
        w('    {%d, %d, %d},' % (action_base[rc], defaults[state], goto_base[state]))
    w('};')
    write_comb(w, N('action_comb'), action_table)
    write_comb(w, N('goto_comb'), goto_table)
    index = [-1] * (max(c for c, _ in terminals) + 1)
    for i, (code, _) in enumerate(terminals):
        index[code] = i
    w('const int16_t ' + N('terminal_row') + '[%d]' % len(index) + ' = {')
    w('    ' + ', '.join(str(i) for i in index))
    w('};')
    header[SIZE + '_MAX_TOKEN'] = len(index) - 1
    shifts = sum(1 for e in flat if e[1] == 2 and e[0] >= 0)
    reduces = sum(1 for e in flat if e[1] == 3)
    w('const ph1_table_counts ' + N('counts') + ' = {%d, %d, %d, %d, %d, %d, %d, %d};' % (
        len(terminals), len(nonterminals), rule_count, len(lists), len(row_lists),
        sum(1 for e in flat if e[0] != -1), shifts, reduces))
    w('')
    if rule_texts == 'yes':
        w('extern const char *const %s[%d];' % (N('rule_texts'), rule_count))
        w('const char *const %s[%d] = {' % (N('rule_texts'), rule_count))
        for r in range(rule_count):
            w('    %s,' % c_string(texts.get(r, '')))
        w('};')
        w('')
    w('extern const ph1_grammar_tables %s;' % N('grammar'))
    w('const ph1_grammar_tables %s = {' % N('grammar'))
    for name in ('terminals', 'nonterminal_descriptions', 'rules', 'default_rule', 'row_class', 'row_start',
                 'entries', 'goto_start', 'goto_from', 'goto_to', 'state_rows', 'action_comb', 'goto_comb',
                 'terminal_row'):
        w('    %s,' % N(name))
    w('    %d, %d, %s,' % (len(index) - 1, start_symbol, N('counts')))
    w('};')
    with open(out_path, 'w') as f:
        f.write('\n'.join(out) + '\n')
    with open(out_path.replace('.cpp', '_sizes.h'), 'w') as f:
        f.write('// Generated by make_tables.py: the sizes of the parse tables.\n#pragma once\n')
        f.write('enum : int {\n')
        for k, v in header.items():
            f.write('    %s = %d,\n' % (k, v))
        f.write('};\n')


if __name__ == '__main__':
    options = {'--prefix': 'prefix', '--start': 'start_name', '--header': 'header_name', '--error-code': 'error_code',
               '--rule-texts': 'rule_texts'}
    given = {}
    rest = sys.argv[5:]
    for flag, value in zip(rest[0::2], rest[1::2]):
        if flag not in options:
            sys.exit('unknown option ' + flag)
        given[options[flag]] = int(value) if flag == '--error-code' else value
    if len(sys.argv) < 5 or len(rest) % 2:
        sys.exit(__doc__ or 'usage: make_tables.py GRAMMAR.y REPORT.xml NONTERMINALS.txt OUT.cpp [options]')
    main(*sys.argv[1:5], **given)
