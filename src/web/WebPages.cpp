/*
 * Holds the look and the behaviour of the view's pages as two constant texts. The two are tied by
 * names: the script builds table cells, marks and arrows with the classes the style sheet selects,
 * and sets the aria-sort and aria-pressed attributes that it draws sort arrows and chosen buttons
 * from. A class or attribute renamed in one must be renamed in the other, and in the page markup
 * that carries the ids and data attributes the script looks up.
 */
#include "WebPages.h"

// Colours are named once in :root and used through var(), so the dark scheme only replaces the
// palette and no other rule is repeated for it. Graph images keep a white background in both
// schemes. Arrows and mark borders take currentColor, so a mark's class sets its text and border
// with one colour.
QByteArray ViewStyleSheet()
{
    // The order of rules matters. The sort arrow rules for aria-sort weigh the same as the plain
    // th.sortable one, so they win only by standing after it; before it, each sortable column
    // would show the double arrow whatever the order. The narrow-screen block, up to 40rem, stands
    // last for the same reason: its .big .wind and th rules replace equal ones above. It hides
    // only the th and td temperature cells, so the large temperature of a station stays. The raw
    // string ends at its css delimiter, so plain brackets and quotes need no escaping.
    return QByteArrayLiteral(
        R"css(:root { color-scheme: light dark; --bg: #ffffff; --fg: #1b1f24; --muted: #5a6470;
  --line: #d4d9df; --head: #eef1f4; --accent: #0b5cad; --warn: #a34b00; --bad: #b3161b; --ok: #1d7a36; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #14171b; --fg: #e6e9ed; --muted: #9aa4af; --line: #333a42; --head: #1f242a;
    --accent: #7cb8ff; --warn: #f0a35e; --bad: #ff7b7f; --ok: #6fd28a; }
}
* { box-sizing: border-box; }
body { margin: 0; padding: 0.75rem; background: var(--bg); color: var(--fg);
  font: 16px/1.4 system-ui, sans-serif; }
main { max-width: 72rem; margin: 0 auto; }
h1 { font-size: 1.4rem; margin: 0.2rem 0 0.6rem; overflow-wrap: anywhere; }
h2 { font-size: 1.1rem; margin: 1.2rem 0 0.4rem; }
a { color: var(--accent); }
.status { margin: 0 0 0.6rem; padding: 0.4rem 0.6rem; border-radius: 0.3rem; background: var(--bad); color: #fff; }
.status[hidden] { display: none; }
.nav { margin: 0 0 0.4rem; }
table { width: 100%; border-collapse: collapse; }
th, td { padding: 0.35rem 0.4rem; border-bottom: 1px solid var(--line); text-align: left; vertical-align: middle; }
th { background: var(--head); font-weight: 600; white-space: nowrap; }
th.sortable { cursor: pointer; user-select: none; }
th.sortable::after { content: " \2195"; color: var(--muted); }
th[aria-sort="ascending"]::after { content: " \2191"; color: var(--fg); }
th[aria-sort="descending"]::after { content: " \2193"; color: var(--fg); }
td.num { white-space: nowrap; font-variant-numeric: tabular-nums; }
td.name { overflow-wrap: anywhere; }
td.name .mark { margin: 0.1rem 0 0.1rem 0.3rem; }
.arrow { width: 1.1em; height: 1.1em; vertical-align: -0.2em; fill: currentColor; }
.mark { display: inline-block; margin: 0.1rem 0.2rem 0.1rem 0; padding: 0 0.35rem; border-radius: 0.6rem;
  font-size: 0.8rem; border: 1px solid currentColor; }
.mark.stale { color: var(--warn); }
.mark.frozen { color: var(--accent); }
.mark.alarm { color: var(--bad); font-weight: 600; }
.big { display: flex; flex-wrap: wrap; gap: 0.4rem 1.6rem; align-items: baseline; }
.big .wind { font-size: 2.6rem; font-weight: 700; font-variant-numeric: tabular-nums; }
.big .dir { font-size: 1.6rem; }
.big .dir .arrow { width: 1.6rem; height: 1.6rem; }
.big .temp, .big .age { font-size: 1.2rem; color: var(--muted); }
.graphs { display: grid; grid-template-columns: 1fr; gap: 0.8rem; }
figure { margin: 0; }
figure img { width: 100%; max-width: 800px; height: auto; display: block; border: 1px solid var(--line); background: #fff; }
figcaption { font-size: 0.9rem; color: var(--muted); margin-top: 0.2rem; }
.choice button { font: inherit; padding: 0.2rem 0.7rem; border: 1px solid var(--line); background: var(--head);
  color: var(--fg); border-radius: 0.3rem; cursor: pointer; }
.choice button[aria-pressed="true"] { border-color: var(--accent); color: var(--accent); font-weight: 600; }
@media (max-width: 40rem) {
  body { padding: 0.5rem; font-size: 15px; }
  table { font-size: 14px; }
  th, td { padding: 0.3rem 0.15rem; }
  th { white-space: normal; }
  th.temp, td.temp { display: none; }
  .big .wind { font-size: 2rem; }
}
)css");
}

// Data takes one path: refresh fetches the latest readings, show stores them and fills the table
// or the single station. It runs at load, when the event stream opens, which makes up for records
// missed while it was down, and at each record event. Without EventSource, or once the stream is
// closed for good, a 5 second poll takes over; the stream is then tried again after 5 seconds, and
// its opening ends the poll. A stream that is merely reconnecting is left to the browser. Names go
// in through textContent, so they are never read as markup.
QByteArray ViewScript()
{
    // Ages follow the server's clock: if the browser is 100 seconds behind, timeOffset is 100 and
    // is added back. 7199 seconds show as 119 min, 7200 as 2 h, and 48 hours as 2 d. The 30 second
    // timer shows the held data again so that ages grow, without reloading images. A missing speed
    // counts as -1, below calm; ascending age puts the newest first and stations without a time
    // last. Image addresses get "&v=" and a rising number, so data-src must already hold a query.
    return QByteArrayLiteral(R"js("use strict";
(function () {
  const body = document.body;
  const status = document.getElementById("status");
  const svgNs = "http://www.w3.org/2000/svg";
  let timeOffset = 0;
  let version = 0;
  let sortKey = "name";
  let sortUp = true;
  let latest = [];

  function ageText(seconds) {
    const minutes = Math.max(0, Math.floor(seconds / 60));
    if (minutes < 120) return minutes + " min";
    const hours = Math.floor(minutes / 60);
    if (hours < 48) return hours + " h";
    return Math.floor(hours / 24) + " d";
  }
  function ageOf(station) {
    return station.at === null ? null : Date.now() / 1000 + timeOffset - station.at;
  }
  function arrow(deg) {
    const svg = document.createElementNS(svgNs, "svg");
    svg.setAttribute("class", "arrow");
    svg.setAttribute("viewBox", "-10 -10 20 20");
    svg.setAttribute("aria-hidden", "true");
    const path = document.createElementNS(svgNs, "path");
    path.setAttribute("d", "M0 -9 L6 7 L0 3 L-6 7 Z");
    path.setAttribute("transform", "rotate(" + (deg + 180) + ")");
    svg.appendChild(path);
    return svg;
  }
  function marks(station) {
    const out = document.createDocumentFragment();
    function add(kind, text, title) {
      const span = document.createElement("span");
      span.className = "mark " + kind;
      span.textContent = text;
      span.title = title;
      out.appendChild(span);
    }
    if (station.stale) add("stale", "stale", station.stale);
    if (station.frozen) add("frozen", "frozen", station.frozen);
    if (station.alarms.length) add("alarm", "alarm", station.alarms.join("\n"));
    return out;
  }
  function direction(cell, station) {
    cell.replaceChildren();
    if (station.deg !== null) cell.appendChild(arrow(station.deg));
    if (station.dir) cell.appendChild(document.createTextNode(" " + station.dir));
  }
  function cell(row, className, text) {
    const td = document.createElement("td");
    td.className = className;
    if (text !== undefined) td.textContent = text;
    row.appendChild(td);
    return td;
  }
  function compare(a, b) {
    let d = 0;
    if (sortKey === "speed") d = (a.kts === null ? -1 : a.kts) - (b.kts === null ? -1 : b.kts);
    else if (sortKey === "age") d = (b.at === null ? -1 : b.at) - (a.at === null ? -1 : a.at);
    if (d === 0) d = a.name.localeCompare(b.name);
    return sortUp ? d : -d;
  }
  function fillTable() {
    const tbody = document.querySelector("#latest tbody");
    if (!tbody) return;
    const rows = latest.slice().sort(compare).map(function (station) {
      const row = document.createElement("tr");
      const link = document.createElement("a");
      link.href = station.href;
      link.textContent = station.name;
      const name = cell(row, "name");
      name.appendChild(link);
      name.appendChild(marks(station));
      cell(row, "num speed", station.speed);
      cell(row, "num gust", station.gust);
      direction(cell(row, "dir"), station);
      cell(row, "num temp", station.temp);
      const age = ageOf(station);
      cell(row, "num age", age === null ? "" : ageText(age));
      return row;
    });
    tbody.replaceChildren.apply(tbody, rows);
    document.querySelectorAll("th.sortable").forEach(function (th) {
      th.setAttribute("aria-sort", th.dataset.sort === sortKey ? (sortUp ? "ascending" : "descending") : "none");
    });
  }
  function fillStation(reload) {
    const name = body.dataset.station;
    const station = latest.find(function (s) { return s.name === name; });
    if (!station) return;
    document.getElementById("wind").textContent = station.wind;
    direction(document.getElementById("dir"), station);
    document.getElementById("temp").textContent = station.temp;
    const age = ageOf(station);
    document.getElementById("age").textContent = age === null ? "" : ageText(age) + " ago";
    document.getElementById("marks").replaceChildren(marks(station));
    if (!reload) return;
    document.querySelectorAll("img[data-src]").forEach(function (img) {
      img.src = img.dataset.src + "&v=" + version;
    });
  }
  function show(data, reload) {
    timeOffset = data.now - Date.now() / 1000;
    latest = data.stations;
    if (body.dataset.page === "index") fillTable();
    else fillStation(reload);
  }
  function lost(yes) {
    status.hidden = !yes;
  }
  function refresh() {
    version += 1;
    return fetch("/view/latest.json", { cache: "no-store", credentials: "same-origin" })
      .then(function (r) { if (!r.ok) throw new Error(r.status); return r.json(); })
      .then(function (data) { lost(false); show(data, true); })
      .catch(function () { lost(true); });
  }
  let polling = null;
  function poll() {
    if (polling === null) polling = setInterval(refresh, 5000);
  }
  function listen() {
    if (!window.EventSource) { poll(); return; }
    const events = new EventSource("/events");
    events.addEventListener("record", refresh);
    events.onopen = function () {
      if (polling !== null) { clearInterval(polling); polling = null; }
      refresh();
    };
    events.onerror = function () {
      lost(true);
      if (events.readyState === EventSource.CLOSED) {
        poll();
        setTimeout(listen, 5000);
      }
    };
  }
  document.querySelectorAll("th.sortable").forEach(function (th) {
    th.addEventListener("click", function () {
      if (sortKey === th.dataset.sort) sortUp = !sortUp;
      else { sortKey = th.dataset.sort; sortUp = sortKey !== "speed"; }
      fillTable();
    });
  });
  document.querySelectorAll(".choice button").forEach(function (button) {
    button.addEventListener("click", function () {
      const img = document.getElementById(button.dataset.target);
      img.dataset.src = button.dataset.src;
      img.src = button.dataset.src + "&v=" + version;
      button.parentNode.querySelectorAll("button").forEach(function (b) {
        b.setAttribute("aria-pressed", b === button ? "true" : "false");
      });
    });
  });
  setInterval(function () { if (latest.length) show({ now: Date.now() / 1000 + timeOffset, stations: latest }, false); },
    30000);
  refresh();
  listen();
})();
)js");
}
