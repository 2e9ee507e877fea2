// Runs the file named on the command line as a classic script (top-level
// vars are global object properties, as in the engine's shell), with print.
globalThis.print = (...a) => console.log(a.join(" "));
require("vm").runInThisContext(require("fs").readFileSync(process.argv[2], "utf8"), { filename: process.argv[2] });
