// The yardstick: a minimal Node.js bridge that answers GET /request-weight
// with the same JSON body and the same header lines as the program.
//   node node_weight_server.js PORT BODY     (PORT 0: any free port)
// Prints "PORT n" once listening.
"use strict";
const http = require("http");

const port = Number(process.argv[2] || 0);
const body = Buffer.from(process.argv[3] || '{"peso":"0"}');
const accessHeaders = [
  ["Access-Control-Allow-Origin", "*"],
  ["Access-Control-Allow-Methods", "GET, POST, PUT, DELETE"],
  ["Access-Control-Allow-Headers", "Content-Type"],
];

const server = http.createServer((req, res) => {
  res.sendDate = false;
  for (const [name, value] of accessHeaders) res.setHeader(name, value);
  if (req.method === "GET" && req.url.split("?")[0] === "/request-weight") {
    res.setHeader("Content-Type", "application/json");
    res.setHeader("Content-Length", body.length);
    res.setHeader("Connection", "close");
    res.end(body);
  } else {
    const text = Buffer.from("Endpoint n\u00e3o encontrado", "latin1");
    res.writeHead(404, { "Content-Type": "text/html; charset=ISO-8859-1", "Content-Length": text.length, Connection: "close" });
    res.end(text);
  }
});
server.listen(port, "127.0.0.1", () => console.log("PORT " + server.address().port));
