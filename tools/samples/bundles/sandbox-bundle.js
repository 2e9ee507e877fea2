/* widget-sandbox version=sample-1 protocol=1 profile=1 sdk=1 */
// A small sandbox bundle for tests: it renders a page's markup as operation
// objects, hands out the page's scripts, and gives the page a `widget` object,
// timers and animation frames over the two host functions.
(function (g) {
  var host = g.__host;
  var hostBinary = g.__hostBinary;
  var handlers = {};
  var scripts = [];
  var scriptsGiven = 0;
  var timers = {};
  var nextTimer = 1;
  var frames = [];

  var voidTags = { br: true, hr: true, img: true, input: true, meta: true, link: true };
  var skippedTags = { html: true, head: true, body: true };

  function isSpace(c) {
    return c === " " || c === "\t" || c === "\n" || c === "\r" || c === "\f";
  }
  function isNameChar(c) {
    return c !== "" && !isSpace(c) && c !== "/" && c !== ">" && c !== "=";
  }

  // The markup as operations: html, head and body are 1, 2 and 3; every
  // other element and every text that is not only white space gets the next
  // id from 4, in document order. A style element's text is its sheet.
  function render(html) {
    var ops = [
      { op: "el", id: 1, adopt: "html" },
      { op: "el", id: 2, adopt: "head" },
      { op: "el", id: 3, adopt: "body" }
    ];
    var nextId = 4;
    var stack = [{ tag: "body", id: 3 }];
    var i = 0;
    var n = html.length;
    function parent() {
      return stack[stack.length - 1].id;
    }
    function text(data) {
      var blank = true;
      for (var k = 0; k < data.length; k++) if (!isSpace(data.charAt(k))) blank = false;
      if (blank) return;
      var id = nextId++;
      ops.push({ op: "text", id: id, data: data });
      ops.push({ op: "ins", id: id, parent: parent() });
    }
    while (i < n) {
      var lt = html.indexOf("<", i);
      if (lt < 0) lt = n;
      if (lt > i) text(html.substring(i, lt));
      i = lt;
      if (i >= n) break;
      if (html.substr(i, 4) === "<!--") {
        var endComment = html.indexOf("-->", i + 4);
        i = endComment < 0 ? n : endComment + 3;
        continue;
      }
      if (html.charAt(i + 1) === "!" || html.charAt(i + 1) === "?") {
        var endDecl = html.indexOf(">", i);
        i = endDecl < 0 ? n : endDecl + 1;
        continue;
      }
      if (html.charAt(i + 1) === "/") {
        var endTag = html.indexOf(">", i);
        var closing = html.substring(i + 2, endTag < 0 ? n : endTag).toLowerCase().trim();
        i = endTag < 0 ? n : endTag + 1;
        for (var s = stack.length - 1; s > 0; s--) {
          if (stack[s].tag === closing) {
            stack.length = s;
            break;
          }
        }
        continue;
      }
      var j = i + 1;
      var name = "";
      while (j < n && isNameChar(html.charAt(j))) name += html.charAt(j++);
      if (name === "") {
        text("<");
        i += 1;
        continue;
      }
      name = name.toLowerCase();
      var attrs = [];
      var selfClosing = false;
      while (j < n) {
        while (j < n && isSpace(html.charAt(j))) j++;
        var c = html.charAt(j);
        if (c === ">") {
          j++;
          break;
        }
        if (c === "/") {
          selfClosing = true;
          j++;
          continue;
        }
        var attrName = "";
        while (j < n && isNameChar(html.charAt(j))) attrName += html.charAt(j++);
        if (attrName === "") {
          j++;
          continue;
        }
        var value = "";
        while (j < n && isSpace(html.charAt(j))) j++;
        if (html.charAt(j) === "=") {
          j++;
          while (j < n && isSpace(html.charAt(j))) j++;
          var q = html.charAt(j);
          if (q === '"' || q === "'") {
            var close = html.indexOf(q, j + 1);
            if (close < 0) close = n;
            value = html.substring(j + 1, close);
            j = close + 1;
          } else {
            while (j < n && !isSpace(html.charAt(j)) && html.charAt(j) !== ">") value += html.charAt(j++);
          }
        }
        attrs.push([attrName.toLowerCase(), value]);
      }
      i = j;
      if (name === "script") {
        var lower = html.toLowerCase();
        var endScript = lower.indexOf("</script", i);
        var code = html.substring(i, endScript < 0 ? n : endScript);
        var gt = endScript < 0 ? -1 : html.indexOf(">", endScript);
        i = gt < 0 ? n : gt + 1;
        var script = { src: null, code: code, module: false };
        for (var a = 0; a < attrs.length; a++) {
          if (attrs[a][0] === "src") script.src = attrs[a][1];
          if (attrs[a][0] === "type" && attrs[a][1] === "module") script.module = true;
        }
        scripts.push(script);
        continue;
      }
      if (skippedTags[name]) continue;
      var id = nextId++;
      ops.push({ op: "el", id: id, tag: name, attrs: attrs });
      ops.push({ op: "ins", id: id, parent: parent() });
      if (name === "style") {
        // A style element's sheet is its raw text, set with one "css" operation.
        var endStyle = html.toLowerCase().indexOf("</style", i);
        ops.push({ op: "css", id: id, text: html.substring(i, endStyle < 0 ? n : endStyle) });
        var styleGt = endStyle < 0 ? -1 : html.indexOf(">", endStyle);
        i = styleGt < 0 ? n : styleGt + 1;
        continue;
      }
      if (!voidTags[name] && !selfClosing) stack.push({ tag: name, id: id });
    }
    host("ops", JSON.stringify(ops));
  }

  function parsed(text) {
    try {
      return JSON.parse(text);
    } catch (e) {
      return text;
    }
  }

  var widget = {
    config: null,
    log: function (m) {
      host("log", "info:" + m);
    },
    ops: function (list) {
      host("ops", JSON.stringify(list));
    },
    query: function (q) {
      return parsed(host("query", JSON.stringify(q)));
    },
    call: function (name) {
      var args = [];
      for (var k = 1; k < arguments.length; k++) args.push(arguments[k]);
      host("bridge", JSON.stringify([name, args]));
    },
    storage: function (commit) {
      host("storage", JSON.stringify(commit));
    },
    listen: function (list) {
      host("listen", JSON.stringify(list));
    },
    on: function (kind, fn) {
      if (!handlers[kind]) handlers[kind] = [];
      handlers[kind].push(fn);
    },
    host: function (method, argument) {
      return host(method, argument);
    },
    hostBinary: function () {
      return hostBinary();
    }
  };

  g.widget = widget;
  g.setTimeout = function (fn, ms) {
    var id = nextTimer++;
    timers[id] = fn;
    host("timer", JSON.stringify([id, ms]));
    return id;
  };
  g.clearTimeout = function (id) {
    delete timers[id];
    host("clearTimer", String(id));
  };
  g.requestAnimationFrame = function (fn) {
    frames.push(fn);
    host("raf", "");
    return frames.length;
  };

  g.__qwDispatch = function (kind, payload) {
    if (kind === "boot") {
      var boot = JSON.parse(payload);
      widget.config = boot.config;
      render(boot.html);
      return "";
    }
    if (kind === "nextScript") {
      if (scriptsGiven >= scripts.length) return "";
      var script = scripts[scriptsGiven++];
      var answer = { id: scriptsGiven };
      if (script.src !== null) {
        answer.src = script.src;
      } else {
        answer.code = script.code;
        if (script.module) answer.type = "module";
      }
      return JSON.stringify(answer);
    }
    if (kind === "scriptDone" || kind === "endTick") return "";
    if (kind === "timer") {
      var fn = timers[payload];
      delete timers[payload];
      if (fn) fn();
      return "";
    }
    if (kind === "frame") {
      var taken = frames;
      frames = [];
      var t = Number(payload);
      for (var f = 0; f < taken.length; f++) taken[f](t);
      return "";
    }
    var list = handlers[kind];
    if (list) {
      var value = parsed(payload);
      var copy = list.slice();
      for (var h = 0; h < copy.length; h++) copy[h](value);
    }
    return "";
  };
})(globalThis);
