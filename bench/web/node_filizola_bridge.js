// The yardstick for a real weighing: a minimal Node.js bridge that reads a
// Filizola scale on a serial port (or pseudo-terminal) the way the driver
// does, and answers GET /request-weight with the same JSON and header lines
// as the program.
//   node node_filizola_bridge.js PORT_PATH [HTTP_PORT] [TIMEOUT_MS] [DECIMAL]
// (HTTP_PORT 0 or missing: any free port; TIMEOUT_MS default 3000; DECIMAL,
// the decimal separator of the regional settings, default ",".)
// Prints "PORT n" once listening.
//
// Each request writes ENQ, then reads until the frame STX weight ETX (or CR)
// is complete or the time-out passes; one weighing at a time, later requests
// wait their turn. Unlike the driver it does not pause 200 ms before reading.
"use strict";
const fs = require("fs");
const http = require("http");
const tty = require("tty");
const { execFileSync } = require("child_process");

const linePath = process.argv[2];
const port = Number(process.argv[3] || 0);
const timeoutMs = Number(process.argv[4] || 3000);
const decimal = process.argv[5] || ",";
if (!linePath) {
  console.error("usage: node node_filizola_bridge.js PORT_PATH [HTTP_PORT] [TIMEOUT_MS] [DECIMAL]");
  process.exit(2);
}

const ENQ = Buffer.from([0x05]);
const STX = 0x02;
const ETX = 0x03;
const CR = 0x0d;
// The driver's readings that are no weight.
const SEM_PESO = 0;
const INSTAVEL = -1;
const NEGATIVO = -2;
const ERRO_COMUNICACAO = -9;
const SOBRECARGA = -10;

// 9600 8N1, no echo, no line editing: set once, as the program's serial device does.
execFileSync("stty", ["-F", linePath, "raw", "-echo", "9600", "cs8", "-parenb", "-cstopb", "clocal"]);
const fd = fs.openSync(linePath, fs.constants.O_RDWR | fs.constants.O_NOCTTY);
const line = new tty.ReadStream(fd);

const accessHeaders = [
  ["Access-Control-Allow-Origin", "*"],
  ["Access-Control-Allow-Methods", "GET, POST, PUT, DELETE"],
  ["Access-Control-Allow-Headers", "Content-Type"],
];

// The program's number text: 15 significant digits, no trailing zeros, the
// regional decimal separator.
function pesoTexto(kg) {
  if (kg === 0) return "0";
  return String(Number(kg.toPrecision(15))).replace(".", decimal);
}

// The weight in a frame's text: digits in grams, or a status letter.
function pesoDoTexto(text) {
  const t = text.trim();
  if (t === "") return SEM_PESO;
  const digits = t.length > 10 ? t.slice(0, 6) : t;
  if (/^[0-9]+$/.test(digits)) return Number(digits) / 1000;
  if (t.includes("I")) return INSTAVEL;
  if (t.includes("N")) return NEGATIVO;
  if (t.includes("S")) return SOBRECARGA;
  return SEM_PESO;
}

// A complete frame in the bytes so far: its weight, or undefined.
function pesoDoQuadro(bytes) {
  const start = bytes.indexOf(STX);
  if (start < 0) return undefined;
  let end = bytes.indexOf(ETX, start + 1);
  if (end < 0) end = bytes.indexOf(CR, start + 1);
  if (end < 0) return undefined;
  return pesoDoTexto(bytes.subarray(start + 1, end).toString("latin1"));
}

const waiting = [];  // answer callbacks, oldest first
let current = null;  // { answer, bytes, timer } while a weighing runs

function finish(kg) {
  clearTimeout(current.timer);
  const { answer } = current;
  current = null;
  answer(kg);
  next();
}

function next() {
  if (current !== null || waiting.length === 0) return;
  current = { answer: waiting.shift(), bytes: Buffer.alloc(0), timer: null };
  current.timer = setTimeout(() => finish(ERRO_COMUNICACAO), timeoutMs);
  try {
    fs.writeSync(fd, ENQ);
  } catch (e) {
    finish(ERRO_COMUNICACAO);
  }
}

line.on("data", (chunk) => {
  if (current === null) return;  // nobody asked: stale bytes
  current.bytes = Buffer.concat([current.bytes, chunk]);
  const kg = pesoDoQuadro(current.bytes);
  if (kg !== undefined) finish(kg);
});
line.on("error", (e) => {
  console.error("serial port: " + e.message);
  process.exit(1);
});

const server = http.createServer((req, res) => {
  res.sendDate = false;
  for (const [name, value] of accessHeaders) res.setHeader(name, value);
  if (req.method === "GET" && req.url.split("?")[0] === "/request-weight") {
    waiting.push((kg) => {
      const body = Buffer.from(JSON.stringify({ peso: pesoTexto(kg) }));
      res.setHeader("Content-Type", "application/json");
      res.setHeader("Content-Length", body.length);
      res.setHeader("Connection", "close");
      res.end(body);
    });
    next();
  } else {
    const text = Buffer.from("Endpoint n\u00e3o encontrado", "latin1");
    res.writeHead(404, { "Content-Type": "text/html; charset=ISO-8859-1", "Content-Length": text.length, Connection: "close" });
    res.end(text);
  }
});
server.listen(port, "127.0.0.1", () => console.log("PORT " + server.address().port));
