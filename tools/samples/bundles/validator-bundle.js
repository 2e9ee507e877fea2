/* widget-sandbox version=sample-1 protocol=1 profile=1 sdk=1 */
// A small validator for tests: it lets through the known DOM operations,
// counts the nodes they make and reports a node limit past 1000.
globalThis.__qwValidator = (function () {
  var kept = { el: true, text: true, comment: true, data: true, css: true, ins: true, rm: true, call: true,
               attr: true, rattr: true, style: true, prop: true, canvas: true };
  var theme = "light";
  var policy = "";
  var count = 0;
  function strings(j) {
    var list = JSON.parse(j);
    var out = [];
    if (Array.isArray(list)) for (var i = 0; i < list.length; i++) if (typeof list[i] === "string") out.push(list[i]);
    return JSON.stringify(out);
  }
  return {
    create: function (t) { theme = t; },
    setPolicy: function (p) { policy = p; return ""; },
    markLoaded: function () {},
    setTheme: function (t) { return "[]"; },
    rewriteMediaQuery: function (q) { return q; },
    validateQuery: function (j) { return j; },
    processOps: function (j) {
      var ops = JSON.parse(j);
      var out = [];
      if (Array.isArray(ops)) {
        for (var i = 0; i < ops.length; i++) {
          var op = ops[i];
          if (op === null || typeof op !== "object" || Array.isArray(op) || !kept[op.op]) continue;
          out.push(op);
          if ((op.op === "el" && op.tag !== undefined) || op.op === "text" || op.op === "comment") count++;
          else if (op.op === "rm" && count > 0) count--;
        }
      }
      if (count > 1000) __diag("limit", "Node limit exceeded: " + count + " nodes (max 1000)");
      // A batch kept whole goes on as it came (the renderer reads the same
      // operations); writing it out again costs as much as reading it.
      if (Array.isArray(ops) && out.length === ops.length) return j;
      return JSON.stringify(out);
    },
    validateListen: strings,
    validatePreventDefault: strings,
    validateAnim: function (j) {
      try { if (Array.isArray(JSON.parse(j))) return j; } catch (e) {}
      return "[]";
    },
    nodeCount: function () { return count; }
  };
})();
