// SPDX-License-Identifier: Apache-2.0
// The card's page: shows what the card's WebSocket reports and sends the user's changes to the
// card's JSON API. Every rule (what a value means, what reaches a fixture) is the card's own.
"use strict";

const page = {
  state: null,          // the card as last reported
  shownAt: new Map(),   // channel -> time (ms since the epoch) its value was last shown
  cells: [],            // the 512 channel cells, channel 1 first
  first: null,          // the picked channels first..last
  last: null,
  typed: "",            // digits typed on a desktop
};
window.kvtcard = page;  // for the page's tests and the latency benchmark

const $ = (id) => document.getElementById(id);
const decimal = new Intl.NumberFormat("de-DE", {minimumFractionDigits: 1, maximumFractionDigits: 1});
const now = () => performance.timeOrigin + performance.now();

function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// --- showing the card ---

function buildGrid() {
  const grid = $("channels");
  const fragment = document.createDocumentFragment();
  for (let channel = 1; channel <= 512; channel++) {
    const cell = document.createElement("div");
    cell.className = "cell";
    cell.dataset.channel = channel;
    cell.setAttribute("role", "gridcell");
    cell.innerHTML = '<span class="n"></span><span class="v">0</span><span class="b"></span>';
    cell.firstChild.textContent = channel;
    fragment.appendChild(cell);
    page.cells.push(cell);
  }
  grid.appendChild(fragment);
}

function showSlot(channel, value, at) {
  const cell = page.cells[channel - 1];
  setText(cell.children[1], String(value));
  cell.children[2].style.width = (value * 100 / 255) + "%";
  cell.classList.toggle("lit", value > 0);
  page.shownAt.set(channel, at);
  if (channel === page.first && !$("fader").hidden && document.activeElement !== $("fader-value")) {
    $("fader-range").value = value;
    $("fader-value").value = value;
  }
}

function showOutputs(outputs) {
  const body = $("outputs").tBodies[0];
  body.replaceChildren();
  for (const output of outputs) {
    const row = body.insertRow();
    row.insertCell().textContent = output.protocol;
    const target = row.insertCell();
    target.textContent = output.target;
    if (output.via) {  // the interface it goes out by, as the monitor's column shows it
      const via = document.createElement("div");
      via.className = "via";
      via.textContent = "Schnittstelle: " + output.via;
      target.appendChild(via);
    }
    const state = row.insertCell();
    state.textContent = output.text;
    state.className = output.state;
  }
  $("outputs").hidden = outputs.length === 0;
  $("no-outputs").hidden = outputs.length !== 0;
}

function apply(message) {
  const at = now();
  const s = page.state = Object.assign(page.state || {}, message);
  if ("base" in message) {
    setText($("base"), s.base);
    document.title = "Virtuelle DMX-Karte – " + s.base;
  }
  if ("running" in message) {
    const running = $("running");
    setText(running, s.running ? "läuft" : "gestoppt");
    running.className = s.running ? "on" : "off";
  }
  if ("frames" in message) setText($("frames"), String(s.frames));
  if ("fps" in message) setText($("fps"), decimal.format(s.fps));
  if ("typeCode" in message) setText($("type"), String(s.typeCode));
  if ("firmware" in message) setText($("firmware"), s.firmware.text);
  if ("parameters" in message) setText($("parameters"), s.parameters.join(" "));
  if ("outputs" in message) showOutputs(s.outputs);
  if ("reach" in message) {
    setText($("reach"), s.reach);
    $("reach").hidden = s.reach === "";
  }
  if ("slots" in message) message.slots.forEach((v, i) => showSlot(i + 1, v, at));
  if ("slotChanges" in message) {
    if (!s.slots) s.slots = new Array(512).fill(0);
    for (const [channel, value] of message.slotChanges) {
      s.slots[channel - 1] = value;
      showSlot(channel, value, at);
    }
    delete s.slotChanges;
  }
}

// --- the card's WebSocket ---

let retry = 1000;
function connect() {
  const socket = new WebSocket("ws://" + location.host + "/ws");
  socket.onopen = () => {
    retry = 1000;
    $("connection").hidden = true;
  };
  socket.onmessage = (event) => apply(JSON.parse(event.data));
  socket.onclose = async () => {
    // A card plugged in again has a new token: this page's cookie opens it no more.
    const answer = await fetch("/api/state", {credentials: "same-origin"}).catch(() => null);
    $("connection").hidden = false;
    if (answer && answer.status === 403) {
      setText($("connection"), "Kein Zugang mehr: die Karte wurde neu eingesteckt. " +
                               "Mit »kvtcard open« neu öffnen.");
      return;
    }
    setText($("connection"), "Keine Verbindung zur Karte – neuer Versuch …");
    setTimeout(connect, retry);
    retry = Math.min(retry * 2, 10000);
  };
}

// --- changes, through the JSON API ---

async function send(method, path, body) {
  const response = await fetch(path, {
    method,
    headers: {"Content-Type": "application/json"},
    body: JSON.stringify(body || {}),
    credentials: "same-origin",
  });
  if (!response.ok) {
    const answer = await response.json().catch(() => ({error: response.statusText}));
    setText($("connection"), "Die Karte lehnt ab: " + answer.error);
    $("connection").hidden = false;
  }
}

// A fader moved faster than the card answers sends its newest value only.
let pending = null;
let sending = false;
async function setChannels(first, last, value) {
  pending = {first, values: new Array(last - first + 1).fill(value)};
  if (sending) return;
  sending = true;
  while (pending) {
    const body = pending;
    pending = null;
    await send("PUT", "/api/slots", body).catch(() => {});
  }
  sending = false;
}

// --- the outputs' settings: shown as the card runs them, saved by the card ---

const settingsFields = ["sacnUniverse", "sacnTo", "sacnPriority", "sacnName", "artnetUniverse",
                        "artnetTo"];

function settingsSay(text, kind) {
  const message = $("settings-message");
  setText(message, text);
  message.className = kind;
  message.hidden = text === "";
}

function clearFieldErrors() {
  for (const error of $("settings").querySelectorAll(".field-error")) {
    error.hidden = true;
    error.previousElementSibling?.removeAttribute("aria-invalid");
  }
}

function showSettings(answer) {
  for (const name of settingsFields) $(name).value = answer.settings[name];
  $("artnetBroadcast").checked = answer.settings.artnetBroadcast;
  $("sacnName").placeholder = answer.defaultName;
  setText($("settings-file"), answer.file
    ? "Gespeichert wird in " + answer.file + ". Die Karte bleibt eingesteckt; nur ihre " +
      "Ausgänge starten neu."
    : "Die Karte hat keinen Ort für ihre Einstellungsdatei.");
}

async function openSettings() {
  const response = await fetch("/api/settings", {credentials: "same-origin"}).catch(() => null);
  const answer = response ? await response.json().catch(() => ({})) : {};
  clearFieldErrors();
  settingsSay("", "");
  $("settings").hidden = false;
  $("settings-open").setAttribute("aria-expanded", "true");
  if (!response || !response.ok) {
    settingsSay("Die Einstellungen lassen sich nicht lesen: " +
                (answer.error || "keine Verbindung zur Karte"), "error");
    return;
  }
  showSettings(answer);
  $("sacnUniverse").focus();
}

function closeSettings() {
  $("settings").hidden = true;
  $("settings-open").setAttribute("aria-expanded", "false");
}

async function saveSettings(event) {
  event.preventDefault();
  clearFieldErrors();
  const body = {artnetBroadcast: $("artnetBroadcast").checked};
  for (const name of settingsFields) body[name] = $(name).value;
  $("settings-save").disabled = true;
  settingsSay("Wird gespeichert …", "");
  const response = await fetch("/api/settings", {
    method: "POST",
    headers: {"Content-Type": "application/json"},
    body: JSON.stringify(body),
    credentials: "same-origin",
  }).catch(() => null);
  $("settings-save").disabled = false;
  if (!response) {
    settingsSay("Nicht gespeichert: keine Verbindung zur Karte.", "error");
    return;
  }
  const answer = await response.json().catch(() => ({error: response.statusText}));
  if (response.ok) {
    showSettings(answer);
    settingsSay("Gespeichert. Die Ausgänge senden mit den neuen Einstellungen.", "ok");
    return;
  }
  const error = answer.field ? $(answer.field + "-error") : null;
  if (error) {  // the card's own words, beside the field they are about
    setText(error, answer.error);
    error.hidden = false;
    const input = $(answer.field);
    input.setAttribute("aria-invalid", "true");
    input.focus();
    settingsSay("Nicht gespeichert: ein Wert ist ungültig.", "error");
  } else {
    settingsSay("Nicht gespeichert: " + answer.error + ". Die Ausgänge senden weiter wie bisher.",
                "error");
  }
}

// --- picking channels, the fader, the keyboard ---

function pick(first, last) {
  for (const cell of page.cells) cell.classList.remove("picked");
  page.first = Math.min(first, last);
  page.last = Math.max(first, last);
  for (let c = page.first; c <= page.last; c++) page.cells[c - 1].classList.add("picked");
  page.typed = "";
}

function openFader() {
  const value = page.state && page.state.slots ? page.state.slots[page.first - 1] : 0;
  setText($("fader-channel"), String(page.first));
  $("fader-last").value = page.last;
  $("fader-range").value = value;
  $("fader-value").value = value;
  $("fader").hidden = false;
}

function faderSet(value) {
  if (value === "") return;  // a field being cleared is no value yet
  const v = Math.max(0, Math.min(255, Math.round(Number(value) || 0)));
  $("fader-range").value = v;
  $("fader-value").value = v;
  const last = Math.max(page.first, Math.min(512, Number($("fader-last").value) || page.first));
  pick(page.first, last);
  setChannels(page.first, last, v);
}

function onKey(event) {
  if (page.first === null || event.target.tagName === "INPUT") return;
  const step = {ArrowLeft: -1, ArrowRight: 1, ArrowUp: -16, ArrowDown: 16}[event.key];
  if (step) {
    const to = Math.max(1, Math.min(512, (event.shiftKey ? page.last : page.first) + step));
    if (event.shiftKey) pick(page.first, to); else pick(to, to);
    page.cells[to - 1].scrollIntoView({block: "nearest"});
    event.preventDefault();
  } else if (/^[0-9]$/.test(event.key)) {
    page.typed = (page.typed + event.key).slice(-3);
  } else if (event.key === "Enter" && page.typed !== "") {
    setChannels(page.first, page.last, Math.min(255, Number(page.typed)));
    page.typed = "";
  } else if (event.key === "Escape") {
    $("fader").hidden = true;
  }
}

function wire() {
  $("channels").addEventListener("click", (event) => {
    const cell = event.target.closest(".cell");
    if (!cell) return;
    const channel = Number(cell.dataset.channel);
    if (event.shiftKey && page.first !== null) pick(page.first, channel); else pick(channel, channel);
    openFader();
  });
  $("fader-range").addEventListener("input", (e) => faderSet(e.target.value));
  $("fader-value").addEventListener("change", (e) => faderSet(e.target.value));
  $("fader-last").addEventListener("change", () => pick(page.first, Number($("fader-last").value) || page.first));
  for (const button of $("fader").querySelectorAll("button[data-value]"))
    button.addEventListener("click", () => faderSet(button.dataset.value));
  $("fader-close").addEventListener("click", () => { $("fader").hidden = true; });
  $("start").addEventListener("click", () => send("POST", "/api/start"));
  $("stop").addEventListener("click", () => send("POST", "/api/stop"));
  $("blackout").addEventListener("click", () => send("POST", "/api/blackout"));
  $("settings-open").addEventListener("click", () => {
    if ($("settings").hidden) openSettings(); else closeSettings();
  });
  $("settings-close").addEventListener("click", closeSettings);
  $("settings").addEventListener("submit", saveSettings);
  document.addEventListener("keydown", onKey);
}

buildGrid();
wire();
connect();
