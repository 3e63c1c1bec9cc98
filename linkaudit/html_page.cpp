/*
 * Keeps the style sheet and the script of an html page as raw string literals, which go into the
 * page as they stand. The script comes in two halves, and page_script puts the caller's word for
 * the rows between them. Style, script and markup meet through shared names: the ids
 * findings-table, filter and shown, the classes finding, target and controls, and the attributes
 * data-target, data-numeric and aria-sort. A name changed here has to change in the functions that
 * write the markup too. The script adds the class "scripted" to the html element, and the style
 * sheet hides the filter controls until it is there.
 */
#include "linkaudit/html_page.hpp"

#include <string>

namespace pellux::linkaudit {

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// would otherwise be local to its file. The nth-child widths belong to the findings table's column
// order: with the fixed layout, the sixth column has no width and takes what is left, so moving a
// column means moving its rule. In print, rows that the filter has hidden are shown again by the
// [hidden] rule, and content-visibility is switched back so that long sections are laid out in
// full. Both print rules stand after the screen rules, since at equal specificity the later one
// wins.
const char* const PAGE_STYLE = R"css(
:root { --ink: #1d2430; --muted: #5b6675; --line: #d8dde5; --bar: #c0392b; --bar2: #2e6da4;
  --valid: #2e7d32; --stale: #a66300; --missing: #c0392b; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 72rem; padding: 1.5rem; color: var(--ink);
  font: 15px/1.45 system-ui, "DejaVu Sans", Helvetica, Arial, sans-serif; background: #fff; }
h1 { font-size: 1.6rem; margin: 0 0 .2rem; }
h2 { font-size: 1.25rem; margin: 2rem 0 .6rem; border-bottom: 2px solid var(--line); padding-bottom: .2rem; }
h3 { font-size: 1rem; margin: 1.2rem 0 .4rem; }
.meta, .note { color: var(--muted); margin: .2rem 0; }
code, .code { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: .86em; }
.figures { display: grid; grid-template-columns: repeat(auto-fill, minmax(10.5rem, 1fr)); gap: .6rem; margin: 0; }
.figures div { border: 1px solid var(--line); border-radius: 6px; padding: .5rem .7rem; }
.figures dt { color: var(--muted); font-size: .8rem; }
.figures dd { margin: 0; font-size: 1.5rem; font-weight: 600; }
.figures .bad dd { color: var(--missing); }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(22rem, 1fr)); gap: 1rem; margin-top: 1rem; }
figure { margin: 0; }
figcaption { font-weight: 600; margin-bottom: .3rem; }
svg.bars { width: 100%; height: auto; }
svg.bars text { font-size: 14px; fill: var(--ink); }
svg.bars rect { fill: var(--bar); }
svg.bars.codes rect { fill: var(--bar2); }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .25rem .5rem; border-bottom: 1px solid var(--line); vertical-align: top; }
td.n, th.n { text-align: right; font-variant-numeric: tabular-nums; }
thead th { background: #f3f5f8; position: sticky; top: 0; }
thead button { font: inherit; font-weight: 600; border: 0; background: none; padding: 0; cursor: pointer; color: inherit; }
thead th[aria-sort="ascending"] button::after { content: " \25B2"; }
thead th[aria-sort="descending"] button::after { content: " \25BC"; }
tr.target th { background: #fbf3f2; font-weight: 600; word-break: break-all; }
td.file, td.code { word-break: break-all; }
#findings-table { font-size: .9em; table-layout: fixed; }
#findings-table th:nth-child(1) { width: 4.5rem; }
#findings-table th:nth-child(2) { width: 7.5rem; }
#findings-table th:nth-child(3) { width: 27%; }
#findings-table th:nth-child(4) { width: 4.5rem; }
#findings-table th:nth-child(5) { width: 6rem; }
#findings-table th:nth-child(7) { width: 6.5rem; }
/* Long reports: what lies below the first screen is laid out once it is scrolled to. */
#findings, #publications .pm { content-visibility: auto; contain-intrinsic-size: auto 1200px; }
#findings-table td:nth-child(-n+2), #findings-table td:nth-child(4), #findings-table td:nth-child(5) { white-space: nowrap; }
.controls { display: flex; gap: 1rem; align-items: center; flex-wrap: wrap; }
#filter { font: inherit; padding: .3rem .5rem; min-width: 22rem; border: 1px solid #9aa5b5; border-radius: 4px; }
html:not(.scripted) .controls { display: none; }
.picture { overflow: auto; border: 1px solid var(--line); border-radius: 6px; padding: .5rem; }
.picture svg { max-width: 100%; height: auto; }
ul.tree, ul.tree ul { list-style: none; margin: 0; padding-left: 1.2rem; border-left: 1px dotted #b0b8c4; }
ul.tree { padding-left: .4rem; border-left: 0; }
ul.tree li { margin: .15rem 0; }
.entry { font-weight: 600; }
.mark { display: inline-block; min-width: 7.5rem; font-size: .78rem; font-weight: 600; border-radius: 3px;
  padding: 0 .35rem; margin-right: .4rem; text-align: center; border: 1px solid currentColor; }
.valid .mark { color: var(--valid); }
.stale .mark { color: var(--stale); }
.missing .mark { color: var(--missing); }
.pm { margin-bottom: 1.4rem; }
.pm h3 { word-break: break-all; }
footer { margin-top: 2.5rem; color: var(--muted); font-size: .8rem; }
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  .controls { display: none !important; }
  .picture { max-height: none; overflow: visible; border: 0; }
  thead th { position: static; }
  tr, li, figure { break-inside: avoid; }
  h2 { break-after: avoid; }
  [hidden] { display: revert !important; }
  #findings, #publications .pm { content-visibility: visible; }
}
)css";

namespace {

// The script, in two parts around the name of its rows in the count of those shown.
const char* const SCRIPT_BEFORE_ROWS = R"js(
(function () {
  'use strict';
  var table = document.getElementById('findings-table');
  var filter = document.getElementById('filter');
  if (!table || !filter) return;
  document.documentElement.classList.add('scripted');
  var shown = document.getElementById('shown');
  var groups = Array.prototype.slice.call(table.tBodies);
  var total = table.querySelectorAll('tr.finding').length;
  var entries = null; // each row with the text it is searched in, read on the first filter
  var timer = 0;
  function rows(group) {
    return Array.prototype.slice.call(group.querySelectorAll('tr.finding'));
  }
  function show(visible, words) {
    shown.textContent = visible + ' of ' + total + ' )js";
// The filter splits its text at white space and keeps a row when each word occurs somewhere in the
// target's name or the row's text, in lower case; with no words each row matches. A group without
// a hit is hidden with its heading. Sorting stays inside a group: the finding rows are appended
// again after the heading row, which is no finding and so remains first. Equal keys keep their
// present order in both directions, because just the comparison is negated, not the position. The
// cached entries survive sorting because they hold the row elements, not their places.
const char* const SCRIPT_AFTER_ROWS = R"js( shown';
    shown.setAttribute('data-filter', words);
  }
  function apply() {
    if (!entries) {
      entries = [];
      groups.forEach(function (group) {
        var name = (group.getAttribute('data-target') || '').toLowerCase();
        rows(group).forEach(function (row) {
          entries.push({ row: row, group: group, text: name + '\n' + row.textContent.toLowerCase() });
        });
      });
    }
    var words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    var counts = new Map();
    var visible = 0;
    entries.forEach(function (entry) {
      var hit = words.every(function (word) { return entry.text.indexOf(word) >= 0; });
      if (entry.row.hidden === hit) entry.row.hidden = !hit;
      if (hit) {
        visible++;
        counts.set(entry.group, (counts.get(entry.group) || 0) + 1);
      }
    });
    groups.forEach(function (group) {
      var hidden = !counts.get(group);
      if (group.hidden !== hidden) group.hidden = hidden;
    });
    show(visible, filter.value);
  }
  function sortBy(header) {
    var column = header.cellIndex;
    var numeric = header.hasAttribute('data-numeric');
    var ascending = header.getAttribute('aria-sort') !== 'ascending';
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (cell) {
      cell.removeAttribute('aria-sort');
    });
    header.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    groups.forEach(function (group) {
      var sorted = rows(group).map(function (row, at) {
        var text = row.cells[column].textContent;
        return { row: row, at: at, key: numeric ? Number(text) : text };
      });
      sorted.sort(function (a, b) {
        var order = numeric ? a.key - b.key : a.key.localeCompare(b.key);
        return (ascending ? order : -order) || a.at - b.at;
      });
      var rest = document.createDocumentFragment();
      sorted.forEach(function (item) { rest.appendChild(item.row); });
      group.appendChild(rest);
    });
  }
  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (header) {
    var button = header.querySelector('button');
    if (button) button.addEventListener('click', function () { sortBy(header); });
  });
  // Typing in a long report filters once it pauses.
  filter.addEventListener('input', function () {
    clearTimeout(timer);
    timer = setTimeout(apply, total > 2000 ? 150 : 0);
  });
  if (filter.value) apply();
  else show(total, '');
})();
)js";

} // namespace

// `rows` lands inside a single-quoted JavaScript string without escaping, so it must hold no
// apostrophe, backslash or line break. With "findings", 12 visible rows of 340 are announced as
// "12 of 340 findings shown".
std::string page_script(const char* rows) {
    // The first operand is made a std::string because two character pointers cannot be added. The
    // first half ends inside the open quote that the second half closes, so neither is a valid
    // script alone.
    return std::string(SCRIPT_BEFORE_ROWS) + rows + SCRIPT_AFTER_ROWS;
}

} // namespace pellux::linkaudit
