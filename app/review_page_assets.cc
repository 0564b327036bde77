// The review page's fixed parts: the style, the markup around the report
// data and the script that renders it. The script builds the page with DOM
// calls and text nodes only, so no text of the run is ever parsed as markup.
#include "app/review_page.h"

namespace kestrane {

const char kReviewPageStart[] = R"kestrane_page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:">
<meta name="generator" content="Kestrane">
<title>Kestrane review</title>
<style>
:root { --fg: #1d2330; --muted: #5d6677; --line: #d9dde5; --bg: #f6f7f9; --card: #fff;
  --accent: #2f5fb3; --old: #fdecea; --new: #e8f5e9; --warn: #a15c00; --bad: #b3261e; --good: #1e7b34; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif;
  color: var(--fg); background: var(--bg); }
header, #summary, #filters, main { max-width: 1200px; margin: 0 auto; padding: 0 20px; }
h1 { font-size: 22px; margin: 20px 0 8px; }
h2 { font-size: 15px; margin: 0 0 6px; }
.mono, .ihead .template, .ihead .tag, td.label, td.old, td.new, .imeta { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: 13px; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: 2px 14px; margin: 0 0 14px; }
dl.facts dt { color: var(--muted); }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
dd.error, .ierror { color: var(--bad); }
.cards { display: flex; flex-wrap: wrap; gap: 12px; margin-bottom: 12px; }
.card { background: var(--card); border: 1px solid var(--line); border-radius: 8px; padding: 10px 14px; min-width: 190px; }
.card .big { font-size: 26px; font-weight: 600; }
.card ul { list-style: none; margin: 4px 0 0; padding: 0; color: var(--muted); }
.lists { display: grid; grid-template-columns: repeat(auto-fill, minmax(270px, 1fr)); gap: 12px; margin-bottom: 14px; }
.lists section { background: var(--card); border: 1px solid var(--line); border-radius: 8px; padding: 10px 14px; }
.lists section.problem { border-left: 4px solid var(--warn); }
.lists ul { margin: 0; padding-left: 18px; }
.quiet { color: var(--muted); margin: 0 0 12px; }
#filters { position: sticky; top: 0; z-index: 2; background: var(--bg); padding-top: 8px; padding-bottom: 8px; border-bottom: 1px solid var(--line); }
#filters .row { display: flex; flex-wrap: wrap; gap: 8px 14px; align-items: center; }
#filters label { color: var(--muted); }
#filters input[type=search] { width: 190px; }
#filters input, #filters select, #filters button { font: inherit; padding: 3px 6px; }
#counts { margin: 6px 0 0; }
main { padding-top: 10px; padding-bottom: 40px; }
details.area { background: var(--card); border: 1px solid var(--line); border-radius: 8px; margin: 0 0 8px; }
details.area > summary { cursor: pointer; padding: 8px 12px; display: flex; flex-wrap: wrap; gap: 4px 10px; align-items: baseline; }
details.area[open] > summary { border-bottom: 1px solid var(--line); }
.aname { font-weight: 600; }
.atitle, .atag, .acount { color: var(--muted); }
.acount { margin-left: auto; }
.abody { padding: 8px 12px; }
.afacts { margin: 0 0 6px; color: var(--muted); overflow-wrap: anywhere; }
ul.warnings { margin: 0 0 8px; padding-left: 18px; color: var(--warn); }
.badge { border-radius: 10px; padding: 0 8px; font-size: 12px; background: #e9ecf2; color: var(--fg); white-space: nowrap; }
.badge.o-rewritten, .badge.o-refreshed { background: #dcefe0; color: var(--good); }
.badge.o-failed, .badge.o-template-not-found, .badge.o-template-not-loaded, .badge.o-copy-failed { background: #f9dedc; color: var(--bad); }
.badge.o-not-saved { background: #fff0d9; color: var(--warn); }
.badge.changed { background: #dfe7f7; color: var(--accent); }
.badge.warn { background: #fff0d9; color: var(--warn); }
.instance { border-top: 1px solid var(--line); padding: 6px 0; }
/* A large page lays out only the instances near the screen. */
body.many .instance { content-visibility: auto; contain-intrinsic-size: auto 140px; }
.instance:first-child { border-top: 0; }
.ihead { display: flex; flex-wrap: wrap; gap: 2px 10px; align-items: baseline; }
.ihead .kind { color: var(--muted); min-width: 70px; }
.ihead .template { font-weight: 600; }
.ihead .position, .imeta, .nochange { color: var(--muted); }
.imeta { font-size: 12px; overflow-wrap: anywhere; }
table.changes { border-collapse: collapse; width: 100%; margin-top: 4px; table-layout: fixed; }
table.changes th { text-align: left; font-weight: 500; color: var(--muted); font-size: 12px; padding: 2px 6px; }
table.changes th.c-label { width: 24%; } table.changes th.c-type { width: 11%; }
table.changes td { padding: 2px 6px; vertical-align: top; white-space: pre-wrap; overflow-wrap: anywhere; border-top: 1px solid #eef0f4; }
td.old { background: var(--old); } td.new { background: var(--new); }
td.type { color: var(--muted); font-size: 12px; }
tr.same td { opacity: 0.55; }
.absent { color: var(--muted); font-style: italic; }
.more { margin: 8px 0 2px; font: inherit; }
#failure { color: var(--bad); max-width: 1200px; margin: 20px auto; padding: 0 20px; }
@media print {
  #filters { display: none; }
  body { background: #fff; }
  details.area { break-inside: avoid-page; }
}
</style>
</head>
<body>
<noscript><p>This page shows a Kestrane report with its script: allow scripts for this file to see it.</p></noscript>
<header id="run"></header>
<section id="summary"></section>
<section id="filters"></section>
<main id="areas"></main>
<script type="application/json" id="report-data">)kestrane_page";

const char kReviewPageEnd[] = R"kestrane_page(</script>
<script>
(function () {
  'use strict';
  // Above this many instances an area's instances are made when it is
  // opened, and then this many at a time.
  var LAZY_INSTANCES = 2000;
  var CHUNK = 500;
  var LANGUAGES = {0: 'English', 1: 'French', 2: 'German', 3: 'Italian', 4: 'Spanish',
    5: 'Polish', 128: 'Korean', 129: 'Chinese (traditional)', 130: 'Chinese (simplified)',
    131: 'Japanese'};

  function el(tag, cls, text) {
    var node = document.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }
  function add(parent, tag, cls, text) { return parent.appendChild(el(tag, cls, text)); }
  function plural(n, one, many) { return n + ' ' + (n === 1 ? one : (many || one + 's')); }
  function slug(text) { return 'o-' + String(text).toLowerCase().replace(/[^a-z0-9]+/g, '-'); }
  function number(value) {
    if (typeof value !== 'number') return String(value);
    return Number.isInteger(value) ? String(value) : String(Math.round(value * 100) / 100);
  }
  function quoted(argument) {
    return /^[A-Za-z0-9_\/.:@=+,-]+$/.test(argument) ? argument
        : "'" + argument.replace(/'/g, "'\\''") + "'";
  }
  function languageName(key) {
    var id = Math.floor(Number(key) / 2);
    var name = LANGUAGES[id] || ('language ' + id);
    return Number(key) % 2 ? name + ', feminine' : name;
  }

  var report = JSON.parse(document.getElementById('report-data').textContent);
  var areas = report.areas || [];
  var entries = [];
  var views = [];
  var total = 0;
  areas.forEach(function (area) { total += (area.instances || []).length; });
  var lazy = total > LAZY_INSTANCES;

  // ---- The run's header and summary.
  function fact(list, name, value, cls) {
    add(list, 'dt', null, name);
    add(list, 'dd', cls, value);
  }
  function renderHeader() {
    var header = document.getElementById('run');
    var title = 'Review of module ' + report.module +
        (report.module_name ? ' (' + report.module_name + ')' : '');
    document.title = title + ' - Kestrane';
    add(header, 'h1', null, title);
    var facts = add(header, 'dl', 'facts');
    fact(facts, 'Run', report.dry_run ? 'dry run: no file was written'
        : 'files were written' + (report.only_changed ? ' (only areas that change)' : ''));
    if (report.started) {
      var started = new Date(report.started);
      fact(facts, 'Started', isNaN(started) ? report.started
          : started.toLocaleString() + ' (' + report.started + ')');
    }
    if (typeof report.seconds === 'number') {
      fact(facts, 'Took', report.seconds.toFixed(2) + ' s');
    }
    fact(facts, 'Exit status', report.exit_status +
        (report.exit_status === 0 ? ' (success)' : ' (failure)'), report.exit_status ? 'error' : null);
    if (report.error) fact(facts, 'Error', report.error, 'error');
    fact(facts, 'Command line', (report.command_line || []).map(quoted).join(' '), 'mono');
  }

  function card(parent, name, big, parts) {
    var box = add(parent, 'div', 'card');
    add(box, 'div', 'big', big === undefined ? '-' : big);
    add(box, 'div', null, name);
    var list = add(box, 'ul');
    parts.forEach(function (part) {
      if (part[1] !== undefined) add(list, 'li', null, part[1] + ' ' + part[0]);
    });
  }
  // A list with something in it gets a box; the empty ones are named on
  // one line, so that what needs a look stands out.
  function listSection(parent, title, items, empty) {
    if (!items.length) {
      empty.push(title.toLowerCase());
      return;
    }
    var section = add(parent, 'section', 'problem');
    section.id = title.toLowerCase().replace(/[^a-z]+/g, '-');
    add(section, 'h2', null, title + ' (' + items.length + ')');
    var list = add(section, 'ul');
    items.forEach(function (item) { add(list, 'li', null, item); });
  }
  function renderSummary() {
    var totals = report.totals || {};
    var a = totals.areas || {};
    var i = totals.instances || {};
    var summary = document.getElementById('summary');
    var cards = add(summary, 'div', 'cards');
    card(cards, 'areas processed', a.processed, [['rewritten', a.rewritten],
      ['unchanged', a.unchanged], ['not saved', a.not_saved], ['failed', a.failed],
      ['with changes', a.with_changes]]);
    card(cards, 'instances refreshed', i.refreshed, [['changed', i.changed]]);
    var skipped = i.skipped || {};
    var skippedParts = [];
    var skippedTotal = 0;
    Object.keys(skipped).forEach(function (reason) {
      skippedTotal += skipped[reason];
      skippedParts.push([reason, skipped[reason]]);
    });
    card(cards, 'instances skipped', skippedTotal, skippedParts);

    var missing = {};
    var missingOrder = [];
    entries.forEach(function (entry) {
      if (entry.inst.outcome !== 'template not found') return;
      if (!(entry.inst.template in missing)) {
        missing[entry.inst.template] = 0;
        missingOrder.push(entry.inst.template);
      }
      missing[entry.inst.template]++;
    });
    var lists = add(summary, 'div', 'lists');
    var empty = [];
    listSection(lists, 'Templates not found', missingOrder.map(function (name) {
      return name + ': ' + plural(missing[name], 'instance');
    }), empty);
    listSection(lists, 'Templates that matched no instance', totals.unmatched_templates || [], empty);
    listSection(lists, 'Renamed templates', (totals.renamed_templates || []).map(function (r) {
      return r.template + ' names itself ' + r.own_template_resref + ': ' +
          plural(r.instances, 'instance') + ' take that name';
    }), empty);
    listSection(lists, 'Excluded labels no template has',
        (totals.unused_excluded_fields || []).map(function (u) {
          return u.label + (u.similar && u.similar.length ? ' (templates have ' +
              u.similar.join(', ') + ')' : '');
        }), empty);
    listSection(lists, 'Warnings of the run', report.warnings || [], empty);
    if (empty.length) add(summary, 'p', 'quiet', 'None: ' + empty.join(', ') + '.');
  }

  // ---- Values and changes.
  function isLocString(value) {
    return value !== null && typeof value === 'object' && 'strings' in value;
  }
  function valueNode(value) {
    if (value === null || value === undefined) return el('span', 'absent', '(none)');
    if (typeof value === 'string') return value === '' ? el('span', 'absent', '(empty)') : el('span', null, value);
    if (typeof value !== 'object') return el('span', null, number(value));
    if (isLocString(value)) {
      var parts = [];
      if (value.strref !== null) parts.push('STRREF ' + value.strref);
      Object.keys(value.strings).forEach(function (key) {
        parts.push(languageName(key) + ': ' + value.strings[key]);
      });
      return parts.length ? el('span', null, parts.join('\n')) : el('span', 'absent', '(empty)');
    }
    if ('bytes' in value) {
      var hex = value.bytes.length > 64 ? value.bytes.slice(0, 64) + '...' : value.bytes;
      return el('span', null, hex + ' (' + plural(value.bytes.length / 2, 'byte') + ')');
    }
    if ('struct_type' in value) {
      return el('span', null, 'struct of type ' + value.struct_type + ', ' + plural(value.fields, 'field'));
    }
    if ('elements' in value) return el('span', null, plural(value.elements, 'element'));
    return el('span', null, JSON.stringify(value));
  }
  function changeRow(body, label, type, oldValue, newValue, depth, same) {
    var row = add(body, 'tr', 'change' + (same ? ' same' : ''));
    var cell = add(row, 'td', 'label', label);
    cell.style.paddingLeft = (6 + 14 * depth) + 'px';
    add(row, 'td', 'type', type);
    add(row, 'td', 'old').appendChild(oldValue);
    add(row, 'td', 'new').appendChild(newValue);
    return row;
  }
  function addLocStringRows(body, label, change, depth) {
    var before = change.old;
    var after = change.new;
    if (before.strref !== after.strref) {
      changeRow(body, label + ' STRREF', change.type, valueNode(before.strref),
          valueNode(after.strref), depth);
    }
    var keys = Object.keys(before.strings);
    Object.keys(after.strings).forEach(function (key) {
      if (!(key in before.strings)) keys.push(key);
    });
    keys.sort(function (x, y) { return Number(x) - Number(y); });
    keys.forEach(function (key) {
      var o = before.strings[key];
      var n = after.strings[key];
      changeRow(body, label + ' [' + languageName(key) + ']', change.type, valueNode(o),
          valueNode(n), depth, o === n);
    });
    if (!keys.length && before.strref === after.strref) {
      changeRow(body, label, change.type, valueNode(before), valueNode(after), depth);
    }
  }
  function addChangeRows(body, change, prefix, depth) {
    var label = prefix + change.label;
    if (isLocString(change.old) && isLocString(change.new)) {
      addLocStringRows(body, label, change, depth);
      return;
    }
    changeRow(body, label, change.type, valueNode(change.old), valueNode(change.new), depth);
    (change.entries || []).forEach(function (entry) {
      if (!('index' in entry)) {
        addChangeRows(body, entry, label + '.', depth + 1);
        return;
      }
      var element = label + '[' + entry.index + ']';
      if (!entry.changes || entry.old.struct_type !== entry.new.struct_type) {
        changeRow(body, element, 'element', valueNode(entry.old), valueNode(entry.new), depth + 1);
      }
      (entry.changes || []).forEach(function (inner) {
        addChangeRows(body, inner, element + '.', depth + 1);
      });
    });
  }
  function renderChanges(changes) {
    var table = el('table', 'changes');
    var head = add(add(table, 'thead'), 'tr');
    add(head, 'th', 'c-label', 'Field');
    add(head, 'th', 'c-type', 'Type');
    add(head, 'th', 'c-old', 'Old value');
    add(head, 'th', 'c-new', 'New value');
    var body = add(table, 'tbody');
    changes.forEach(function (change) { addChangeRows(body, change, '', 0); });
    return table;
  }

  // ---- Instances and areas.
  function renderInstance(entry) {
    var inst = entry.inst;
    var box = el('div', 'instance' + (entry.changed ? ' changed' : ''));
    box.setAttribute('data-kind', inst.kind);
    box.setAttribute('data-outcome', inst.outcome);
    var head = add(box, 'div', 'ihead');
    add(head, 'span', 'kind', inst.kind);
    add(head, 'span', 'template', inst.template);
    add(head, 'span', 'tag', inst.tag === null ? '(no tag)' : inst.tag);
    add(head, 'span', 'badge ' + slug(inst.outcome), inst.outcome);
    if (entry.changed) add(head, 'span', 'badge changed', plural(inst.changes.length, 'change'));
    if (inst.position) add(head, 'span', 'position', 'at (' + inst.position.map(number).join(', ') + ')');
    add(box, 'div', 'imeta', inst.list + ' #' + inst.index +
        (inst.template_source ? ', template from ' + inst.template_source : ''));
    if (inst.error) add(box, 'div', 'ierror', inst.error);
    if (entry.changed) {
      box.appendChild(renderChanges(inst.changes));
    } else if (inst.outcome === 'refreshed') {
      add(box, 'div', 'nochange', 'No field changed.');
    }
    entry.node = box;
    return box;
  }

  function renderMore(view, list) {
    var matching = view.entries.filter(function (entry) { return entry.match; });
    var end = Math.min(matching.length, view.shown + CHUNK);
    for (var i = view.shown; i < end; ++i) list.appendChild(renderInstance(matching[i]));
    view.shown = end;
    view.more.hidden = end >= matching.length;
    view.more.textContent = 'Show ' + Math.min(CHUNK, matching.length - end) + ' more of ' +
        (matching.length - end);
  }
  function renderAreaInstances(view) {
    view.list.textContent = '';
    view.shown = 0;
    view.dirty = false;
    if (lazy) {
      renderMore(view, view.list);
    } else {
      view.entries.forEach(function (entry) { view.list.appendChild(renderInstance(entry)); });
    }
  }

  function renderArea(index, area, parent) {
    var details = add(parent, 'details', 'area');
    details.id = 'area-' + index;
    details.setAttribute('data-area', area.area);
    var summary = add(details, 'summary');
    add(summary, 'span', 'aname', area.area);
    if (area.name) add(summary, 'span', 'atitle', area.name);
    if (area.tag) add(summary, 'span', 'atag', area.tag);
    add(summary, 'span', 'badge ' + slug(area.outcome), area.outcome + (area.reason ? ': ' + area.reason : ''));
    if (area.changed) add(summary, 'span', 'badge changed', 'changes');
    var warnings = area.warnings || [];
    if (warnings.length) add(summary, 'span', 'badge warn', plural(warnings.length, 'warning'));
    var count = add(summary, 'span', 'acount');
    var body = add(details, 'div', 'abody');
    var facts = [];
    if (area.git) facts.push('File: ' + area.git);
    if (area.backup) facts.push('Old file kept as ' + area.backup);
    if (facts.length) add(body, 'p', 'afacts', facts.join(' \u00b7 '));
    if (warnings.length) {
      var list = add(body, 'ul', 'warnings');
      warnings.forEach(function (line) { add(list, 'li', null, line); });
    }
    var view = {index: index, area: area, details: details, count: count, entries: [],
      list: add(body, 'div', 'instances'), none: add(body, 'p', 'absent'),
      more: add(body, 'button', 'more'), shown: 0, dirty: true, matches: 0};
    view.more.type = 'button';
    view.more.hidden = true;
    view.more.addEventListener('click', function () { renderMore(view, view.list); });
    (area.instances || []).forEach(function (inst) {
      var labels = [];
      collectLabels(inst.changes || [], labels);
      var entry = {view: view, inst: inst, kind: inst.kind,
        template: String(inst.template).toLowerCase(), labels: labels,
        changed: (inst.changes || []).length > 0, match: true, node: null};
      view.entries.push(entry);
      entries.push(entry);
    });
    details.addEventListener('toggle', function () {
      if (details.open && view.dirty) renderAreaInstances(view);
      writeHash();
    });
    views.push(view);
  }
  function collectLabels(changes, labels) {
    changes.forEach(function (change) {
      if (change.label !== undefined) labels.push(String(change.label).toLowerCase());
      collectLabels(change.entries || change.changes || [], labels);
    });
  }

  // ---- Filters, in the page's address so that a link shows the same.
  var controls = {};
  function option(select, value, text) {
    var item = add(select, 'option', null, text);
    item.value = value;
  }
  function datalist(id, values) {
    var list = el('datalist');
    list.id = id;
    values.slice(0, 2000).forEach(function (value) { option(list, value, value); });
    return list;
  }
  function unique(values) {
    var seen = {};
    return values.filter(function (v) { return seen.hasOwnProperty(v) ? false : (seen[v] = true); }).sort();
  }
  function renderFilters() {
    var box = document.getElementById('filters');
    var row = add(box, 'div', 'row');
    var kindLabel = add(row, 'label', null, 'Kind ');
    controls.kind = add(kindLabel, 'select');
    controls.kind.id = 'f-kind';
    option(controls.kind, '', 'all kinds');
    var kinds = {};
    entries.forEach(function (e) { kinds[e.kind] = (kinds[e.kind] || 0) + 1; });
    Object.keys(kinds).sort().forEach(function (kind) { option(controls.kind, kind, kind + ' (' + kinds[kind] + ')'); });

    var templateLabel = add(row, 'label', null, 'Template ');
    controls.template = add(templateLabel, 'input');
    controls.template.type = 'search';
    controls.template.id = 'f-template';
    controls.template.placeholder = 'name, part or pattern (*, ?)';
    controls.template.setAttribute('list', 'templates');
    row.appendChild(datalist('templates', unique(entries.map(function (e) { return e.inst.template; }))));

    var labelLabel = add(row, 'label', null, 'Changed field ');
    controls.label = add(labelLabel, 'input');
    controls.label.type = 'search';
    controls.label.id = 'f-label';
    controls.label.placeholder = 'label';
    controls.label.setAttribute('list', 'labels');
    var labels = [];
    entries.forEach(function (e) { collectOriginalLabels(e.inst.changes || [], labels); });
    row.appendChild(datalist('labels', unique(labels)));

    var outcomeLabel = add(row, 'label', null, 'Outcome ');
    controls.outcome = add(outcomeLabel, 'select');
    controls.outcome.id = 'f-outcome';
    option(controls.outcome, '', 'any');
    option(controls.outcome, 'skipped', 'skipped (any reason)');
    unique(entries.map(function (e) { return e.inst.outcome; })).forEach(function (o) { option(controls.outcome, o, o); });

    var changedLabel = add(row, 'label');
    controls.changed = add(changedLabel, 'input');
    controls.changed.type = 'checkbox';
    controls.changed.id = 'f-changed';
    changedLabel.appendChild(document.createTextNode(' only changed instances'));

    var clear = add(row, 'button', null, 'Clear filters');
    clear.type = 'button';
    clear.addEventListener('click', function () {
      controls.kind.value = controls.template.value = controls.label.value = controls.outcome.value = '';
      controls.changed.checked = false;
      applyFilters();
    });
    var expand = add(row, 'button', null, 'Open all areas');
    expand.type = 'button';
    expand.addEventListener('click', function () { setOpen(true); });
    var collapse = add(row, 'button', null, 'Close all areas');
    collapse.type = 'button';
    collapse.addEventListener('click', function () { setOpen(false); });

    var counts = add(box, 'p');
    counts.id = 'counts';
    counts.appendChild(document.createTextNode('Showing '));
    controls.shownInstances = add(counts, 'b');
    controls.shownInstances.id = 'shown-instances';
    counts.appendChild(document.createTextNode(' of ' + plural(entries.length, 'instance') + ' in '));
    controls.shownAreas = add(counts, 'b');
    controls.shownAreas.id = 'shown-areas';
    counts.appendChild(document.createTextNode(' of ' + plural(views.length, 'area') + '.'));

    ['change', 'input'].forEach(function (type) {
      [controls.kind, controls.template, controls.label, controls.outcome, controls.changed].forEach(function (c) {
        c.addEventListener(type, applyFilters);
      });
    });
  }
  function collectOriginalLabels(changes, labels) {
    changes.forEach(function (change) {
      if (change.label !== undefined) labels.push(String(change.label));
      collectOriginalLabels(change.entries || change.changes || [], labels);
    });
  }
  function setOpen(open) {
    views.forEach(function (view) {
      if (!view.details.hidden) view.details.open = open;
    });
  }

  function pattern(text) {
    if (!/[*?]/.test(text)) return null;
    return new RegExp('^' + text.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.') + '$');
  }
  function currentFilter() {
    var template = controls.template.value.trim().toLowerCase();
    var label = controls.label.value.trim().toLowerCase();
    var filter = {kind: controls.kind.value, template: template, templatePattern: pattern(template),
      label: label, outcome: controls.outcome.value, changed: controls.changed.checked};
    filter.active = !!(filter.kind || template || label || filter.outcome || filter.changed);
    return filter;
  }
  function matches(entry, filter) {
    if (filter.kind && entry.kind !== filter.kind) return false;
    if (filter.changed && !entry.changed) return false;
    if (filter.outcome === 'skipped') {
      if (entry.inst.outcome === 'refreshed') return false;
    } else if (filter.outcome && entry.inst.outcome !== filter.outcome) {
      return false;
    }
    if (filter.template) {
      if (filter.templatePattern ? !filter.templatePattern.test(entry.template)
          : entry.template.indexOf(filter.template) < 0) return false;
    }
    if (filter.label) {
      var exact = entry.labels.indexOf(filter.label) >= 0;
      if (!exact && !entry.labels.some(function (l) { return l.indexOf(filter.label) >= 0; })) return false;
    }
    return true;
  }
  function applyFilters() {
    var filter = currentFilter();
    var shownInstances = 0;
    var shownAreas = 0;
    views.forEach(function (view) {
      var n = 0;
      view.entries.forEach(function (entry) {
        entry.match = matches(entry, filter);
        if (entry.match) ++n;
        if (!lazy && entry.node) entry.node.hidden = !entry.match;
      });
      view.matches = n;
      var visible = !filter.active || n > 0;
      view.details.hidden = !visible;
      if (visible) ++shownAreas;
      shownInstances += n;
      view.count.textContent = filter.active ? n + ' of ' + plural(view.entries.length, 'instance')
          : plural(view.entries.length, 'instance');
      view.none.textContent = view.entries.length ? '' : 'No instance of the chosen templates.';
      view.none.hidden = !!view.entries.length;
      if (lazy) {
        view.dirty = true;
        if (view.details.open) renderAreaInstances(view);
      }
    });
    controls.shownInstances.textContent = shownInstances;
    controls.shownAreas.textContent = shownAreas;
    writeHash();
  }

  var hashReady = false;
  function writeHash() {
    if (!hashReady) return;
    var params = new URLSearchParams();
    if (controls.kind.value) params.set('kind', controls.kind.value);
    if (controls.template.value) params.set('template', controls.template.value);
    if (controls.label.value) params.set('label', controls.label.value);
    if (controls.outcome.value) params.set('outcome', controls.outcome.value);
    if (controls.changed.checked) params.set('changed', '1');
    if (lazy) {
      var open = views.filter(function (v) { return v.details.open; }).map(function (v) { return v.index; });
      if (open.length) params.set('open', open.length === views.length ? 'all' : open.join(','));
    }
    try {
      history.replaceState(null, '', '#' + params.toString());
    } catch (e) {
      // Some browsers keep the address of a file as it is.
    }
  }
  function readHash() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ''));
    controls.kind.value = params.get('kind') || '';
    controls.template.value = params.get('template') || '';
    controls.label.value = params.get('label') || '';
    controls.outcome.value = params.get('outcome') || '';
    controls.changed.checked = params.get('changed') === '1';
    return params.get('open');
  }

  function main() {
    renderHeader();
    var parent = document.getElementById('areas');
    areas.forEach(function (area, index) { renderArea(index, area, parent); });
    renderSummary();
    renderFilters();
    var open = readHash();
    if (!lazy) views.forEach(function (view) { renderAreaInstances(view); view.details.open = true; });
    applyFilters();
    if (lazy && open) {
      var wanted = open === 'all' ? null : open.split(',');
      views.forEach(function (view) {
        if (!wanted || wanted.indexOf(String(view.index)) >= 0) view.details.open = true;
        if (view.details.open && view.dirty) renderAreaInstances(view);
      });
    }
    hashReady = true;
    window.addEventListener('hashchange', function () { readHash(); applyFilters(); });
    if (lazy) document.body.classList.add('many');
    document.body.setAttribute('data-ready', lazy ? 'lazy' : 'all');
  }
  try {
    main();
  } catch (error) {
    var failure = add(document.body, 'p', null, 'The page could not show the report: ' + error);
    failure.id = 'failure';
    document.body.setAttribute('data-error', String(error));
  }
})();
</script>
</body>
</html>
)kestrane_page";

}  // namespace kestrane
