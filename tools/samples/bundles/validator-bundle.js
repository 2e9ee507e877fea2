/* widget-sandbox version=sample-1 protocol=1 profile=1 sdk=1 */
// A small validator for tests: it lets through the known DOM operations,
// counts the nodes they make and reports a node limit past 1000. What it
// drops, and a node made on an id a node already has, it names with the
// batch and the operation's index (the first batch is the markup's, the next
// the first widget.ops call's), at most 50 times.
globalThis.__qwValidator = (function () {
  var kept = { el: true, text: true, comment: true, data: true, css: true, ins: true, rm: true, call: true,
               attr: true, rattr: true, style: true, prop: true, canvas: true };
  var theme = "light";
  var policy = "";
  var count = 0;
  var batches = 0;
  var told = 0;
  var live = {};     // the ids of the nodes made and not removed
  var childrenOf = {}; // id -> the ids put in it
  function tell(kind, text) {
    told++;
    if (told <= 50) __diag(kind, text);
    else if (told === 51) __diag(kind, "further operations like these are not named");
  }
  function describe(v) {
    if (v === null) return "null";
    if (Array.isArray(v)) return "a list";
    return typeof v === "object" ? "an object" : "a " + typeof v;
  }
  // A removed node's ids, its descendants' too, are free again.
  function forget(id) {
    var todo = [id];
    while (todo.length > 0) {
      var next = todo.pop();
      delete live[next];
      var children = childrenOf[next];
      delete childrenOf[next];
      if (children) for (var c = 0; c < children.length; c++) todo.push(children[c]);
    }
  }
  // The event types a widget gets; a listen list may name others, which
  // never come: each is named once.
  var events = {};
  ["click", "pointerdown", "pointerup", "pointermove", "pointerenter", "pointerleave", "pointerover", "pointerout",
   "pointercancel", "dblclick", "contextmenu", "mousedown", "mouseup", "mousemove", "mouseenter", "mouseleave",
   "mouseover", "mouseout", "load", "error", "toggle", "animationstart", "animationend", "animationiteration",
   "transitionend"].forEach(function (t) { events[t] = true; });
  var neverTold = {};
  function listened(j) {
    var list = JSON.parse(j);
    if (Array.isArray(list))
      for (var i = 0; i < list.length; i++)
        if (typeof list[i] === "string" && !events[list[i]] && !neverTold[list[i]]) {
          neverTold[list[i]] = true;
          __diag("listen-never", list[i]);
        }
    return strings(j);
  }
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
      batches++;
      var batch = batches === 1 ? "the markup's batch" : "widget.ops call " + (batches - 1);
      if (!Array.isArray(ops)) {
        tell("ignored-op", batch + " is " + describe(ops) + ", not a list of operations: none of it is applied " +
             "(widget.ops([{ op: ... }]) takes a list)");
      } else {
        for (var i = 0; i < ops.length; i++) {
          var op = ops[i];
          var at = batch + ", operation " + i;
          if (op === null || typeof op !== "object" || Array.isArray(op)) {
            tell("ignored-op", at + " is " + describe(op) + ", not an operation object: it is dropped");
            continue;
          }
          if (!kept[op.op]) {
            tell("ignored-op", at + ": unknown op " + JSON.stringify(op.op) + " (the ops are " +
                 Object.keys(kept).join(", ") + "): it is dropped");
            continue;
          }
          var makes = (op.op === "el" && op.tag !== undefined) || op.op === "text" || op.op === "comment";
          if (makes && typeof op.id === "number") {
            if (live[op.id]) {
              tell("id-reused", at + ": " + op.op + " makes a node on id " + op.id + ", which " + live[op.id] +
                   " already has: the two clash (take ids of your own, 1000 and up)");
            }
            live[op.id] = batches === 1 ? "a node of the markup" : "a node of " + batch;
          } else if (op.op === "el" && typeof op.adopt === "string" && typeof op.id === "number") {
            live[op.id] = "the " + op.adopt + " element";
          } else if (op.op === "ins" && typeof op.id === "number" && typeof op.parent === "number") {
            (childrenOf[op.parent] = childrenOf[op.parent] || []).push(op.id);
          } else if (op.op === "rm" && typeof op.id === "number") {
            forget(op.id);
          }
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
    validateListen: listened,
    validatePreventDefault: strings,
    validateAnim: function (j) {
      try { if (Array.isArray(JSON.parse(j))) return j; } catch (e) {}
      return "[]";
    },
    nodeCount: function () { return count; }
  };
})();
