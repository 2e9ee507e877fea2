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

  var voidTags = {
    area: true, base: true, br: true, col: true, embed: true, hr: true, img: true, input: true, link: true,
    meta: true, param: true, source: true, track: true, wbr: true
  };
  // Elements that stay in the head while no body content has come.
  var headTags = { base: true, link: true, meta: true, style: true, title: true, noscript: true, template: true };
  // Inline elements by default: white space at the end of one can separate
  // its last word from the text after it, so it is kept there.
  var inlineTags = {
    a: true, abbr: true, b: true, bdi: true, bdo: true, big: true, cite: true, code: true, data: true, del: true,
    dfn: true, em: true, font: true, i: true, ins: true, kbd: true, label: true, mark: true, nobr: true, q: true,
    s: true, samp: true, small: true, span: true, strike: true, strong: true, sub: true, sup: true, time: true,
    tt: true, u: true, "var": true
  };
  // Elements whose text runs to their end tag unparsed: raw (style) or with
  // character references only (title, textarea).
  var rawTextTags = { style: true, title: true, textarea: true };

  // The named character references a widget page is likely to use.
  var namedRefs = {
    amp: 38, lt: 60, gt: 62, quot: 34, apos: 39, nbsp: 160, iexcl: 161, cent: 162, pound: 163, curren: 164,
    yen: 165, brvbar: 166, sect: 167, uml: 168, copy: 169, ordf: 170, laquo: 171, not: 172, shy: 173, reg: 174,
    macr: 175, deg: 176, plusmn: 177, sup2: 178, sup3: 179, acute: 180, micro: 181, para: 182, middot: 183,
    cedil: 184, sup1: 185, ordm: 186, raquo: 187, frac14: 188, frac12: 189, frac34: 190, iquest: 191,
    Agrave: 192, Aacute: 193, Acirc: 194, Atilde: 195, Auml: 196, Aring: 197, AElig: 198, Ccedil: 199,
    Egrave: 200, Eacute: 201, Ecirc: 202, Euml: 203, Igrave: 204, Iacute: 205, Icirc: 206, Iuml: 207, ETH: 208,
    Ntilde: 209, Ograve: 210, Oacute: 211, Ocirc: 212, Otilde: 213, Ouml: 214, times: 215, Oslash: 216,
    Ugrave: 217, Uacute: 218, Ucirc: 219, Uuml: 220, Yacute: 221, THORN: 222, szlig: 223, agrave: 224,
    aacute: 225, acirc: 226, atilde: 227, auml: 228, aring: 229, aelig: 230, ccedil: 231, egrave: 232,
    eacute: 233, ecirc: 234, euml: 235, igrave: 236, iacute: 237, icirc: 238, iuml: 239, eth: 240, ntilde: 241,
    ograve: 242, oacute: 243, ocirc: 244, otilde: 245, ouml: 246, divide: 247, oslash: 248, ugrave: 249,
    uacute: 250, ucirc: 251, uuml: 252, yacute: 253, thorn: 254, yuml: 255, AMP: 38, LT: 60, GT: 62, QUOT: 34,
    COPY: 169, REG: 174, ensp: 8194, emsp: 8195, thinsp: 8201, zwnj: 8204, zwj: 8205, lrm: 8206, rlm: 8207,
    ndash: 8211, mdash: 8212, lsquo: 8216, rsquo: 8217, sbquo: 8218, ldquo: 8220, rdquo: 8221, bdquo: 8222,
    dagger: 8224, Dagger: 8225, bull: 8226, hellip: 8230, permil: 8240, prime: 8242, Prime: 8243, lsaquo: 8249,
    rsaquo: 8250, euro: 8364, trade: 8482, larr: 8592, uarr: 8593, rarr: 8594, darr: 8595, harr: 8596,
    minus: 8722, infin: 8734, ne: 8800, le: 8804, ge: 8805, asymp: 8776, equiv: 8801, check: 10003, star: 9734,
    spades: 9824, clubs: 9827, hearts: 9829, diams: 9830, hyphen: 8208, dash: 8208, nbhy: 8209
  };
  // The references that also stand without their semicolon.
  var legacyRefs = {
    amp: true, lt: true, gt: true, quot: true, nbsp: true, copy: true, reg: true, AMP: true, LT: true, GT: true,
    QUOT: true, COPY: true, REG: true, deg: true, middot: true, times: true, divide: true, laquo: true,
    raquo: true, sect: true, para: true, plusmn: true, pound: true, yen: true, cent: true, eacute: true
  };
  // Code points 0x80 to 0x9f of a numeric reference, read as windows-1252.
  var cp1252 = [
    8364, 129, 8218, 402, 8222, 8230, 8224, 8225, 710, 8240, 352, 8249, 338, 141, 381, 143, 144, 8216, 8217, 8220,
    8221, 8226, 8211, 8212, 732, 8482, 353, 8250, 339, 157, 382, 376
  ];

  // Runs read with one pattern each, not character by character: white
  // space, a tag or attribute name, an unquoted attribute value.
  var spaceRun = /[ \t\n\r\f]*/g;
  var nameRun = /[^ \t\n\r\f\/>=]*/g;
  var unquotedRun = /[^ \t\n\r\f>]*/g;
  var blankText = /^[ \t\n\r\f]*$/;
  // Where the run of `pattern` (global, and matching the empty text) that
  // starts at `at` ends.
  function runEnd(pattern, text, at) {
    if (at >= text.length) return at;
    pattern.lastIndex = at;
    pattern.test(text);
    return pattern.lastIndex;
  }
  function isAlnum(c) {
    return (c >= "0" && c <= "9") || (c >= "a" && c <= "z") || (c >= "A" && c <= "Z");
  }
  function fromCodePoint(cp) {
    if (cp === 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) cp = 0xfffd;
    if (cp >= 0x80 && cp <= 0x9f) cp = cp1252[cp - 0x80];
    if (cp < 0x10000) return String.fromCharCode(cp);
    cp -= 0x10000;
    return String.fromCharCode(0xd800 + (cp >> 10), 0xdc00 + (cp & 0x3ff));
  }

  // The position after a line break at `at`, or `at`: a break right after
  // a pre or textarea start tag is not content.
  function skipLeadingBreak(text, at) {
    if (text.charAt(at) === "\r") return text.charAt(at + 1) === "\n" ? at + 2 : at + 1;
    return text.charAt(at) === "\n" ? at + 1 : at;
  }

  // Text with its character references decoded. In an attribute value a
  // reference without its semicolon that is followed by a letter, a digit
  // or "=" stays as written.
  function decode(text, inAttribute) {
    if (text.indexOf("&") < 0) return text;
    var out = "";
    var i = 0;
    var n = text.length;
    while (i < n) {
      var amp = text.indexOf("&", i);
      if (amp < 0) {
        out += text.substring(i);
        break;
      }
      out += text.substring(i, amp);
      i = amp + 1;
      if (text.charAt(i) === "#") {
        var hex = text.charAt(i + 1) === "x" || text.charAt(i + 1) === "X";
        var j = hex ? i + 2 : i + 1;
        var value = 0;
        var digits = 0;
        for (; j < n; j++) {
          var d = hex ? parseInt(text.charAt(j), 16) : text.charAt(j) >= "0" && text.charAt(j) <= "9" ? +text.charAt(j) : NaN;
          if (isNaN(d)) break;
          value = Math.min(value * (hex ? 16 : 10) + d, 0x110000);
          digits++;
        }
        if (digits === 0) {
          out += "&";
          continue;
        }
        if (text.charAt(j) === ";") j++;
        out += fromCodePoint(value);
        i = j;
        continue;
      }
      var k = i;
      while (k < n && isAlnum(text.charAt(k))) k++;
      var name = text.substring(i, k);
      if (text.charAt(k) === ";" && namedRefs.hasOwnProperty(name)) {
        out += String.fromCharCode(namedRefs[name]);
        i = k + 1;
        continue;
      }
      // The longest reference (of at most six letters) that may stand
      // without its semicolon.
      var taken = "";
      for (var m = Math.min(name.length, 6); m > 0 && taken === ""; m--) {
        if (legacyRefs.hasOwnProperty(name.substring(0, m))) taken = name.substring(0, m);
      }
      var next = text.charAt(i + taken.length);
      if (taken === "" || (inAttribute && (isAlnum(next) || next === "="))) {
        out += "&";
        continue;
      }
      out += String.fromCharCode(namedRefs[taken]);
      i += taken.length;
    }
    return out;
  }

  // The markup as operations, read as a browser builds its tree for the
  // cases widgets use: html, head and body are 1, 2 and 3 and take the
  // attributes of their tags; every other element and every text gets the
  // next id from 4, in document order. Head elements before any body content
  // go into the head. Text only of white space is kept in the body before a
  // sibling and as an element's only content, where it can separate inline
  // boxes, and at the end of an inline element; at another element's end
  // after other children it could only collapse, and is dropped. A style
  // element's text is its sheet.
  function render(html) {
    var ops = [
      { op: "el", id: 1, adopt: "html" },
      { op: "el", id: 2, adopt: "head" },
      { op: "el", id: 3, adopt: "body" }
    ];
    var fixedAttrs = { html: [], body: [] };
    var nextId = 4;
    var head = { tag: "head", id: 2, hasChild: false, space: "" };
    var stack = [{ tag: "body", id: 3, hasChild: false, space: "" }];
    var inHead = true;
    var i = 0;
    var n = html.length;
    // Where the end tag of raw text `name` starts at or after `from`, in any
    // letter case, or -1.
    function endTagAt(name, from) {
      for (var p = html.indexOf("</", from); p >= 0; p = html.indexOf("</", p + 2)) {
        if (html.substr(p + 2, name.length).toLowerCase() === name) return p;
      }
      return -1;
    }
    function top() {
      return inHead ? head : stack[stack.length - 1];
    }
    // The current parent, ready for a new child: the white space that waited
    // between it and the previous child goes in first.
    function place() {
      var p = top();
      if (p.space !== "") {
        var spaceId = nextId++;
        ops.push({ op: "text", id: spaceId, data: p.space });
        ops.push({ op: "ins", id: spaceId, parent: p.id });
        p.space = "";
      }
      p.hasChild = true;
      return p.id;
    }
    function text(data) {
      if (blankText.test(data)) {
        if (!inHead) top().space += data;
        return;
      }
      inHead = false;
      var parentId = place();
      var id = nextId++;
      ops.push({ op: "text", id: id, data: decode(data, false) });
      ops.push({ op: "ins", id: id, parent: parentId });
    }
    // Attributes of a repeated html or body tag that the first did not set.
    function addFixed(list, attrs) {
      for (var a = 0; a < attrs.length; a++) {
        var known = false;
        for (var b = 0; b < list.length; b++) if (list[b][0] === attrs[a][0]) known = true;
        if (!known) list.push(attrs[a]);
      }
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
            // White space that is an element's only content stays, and so
            // does white space at an inline element's end.
            if ((!stack[s].hasChild || inlineTags[closing]) && stack[s].space !== "") {
              var only = nextId++;
              ops.push({ op: "text", id: only, data: stack[s].space });
              ops.push({ op: "ins", id: only, parent: stack[s].id });
            }
            stack.length = s;
            break;
          }
        }
        continue;
      }
      var j = runEnd(nameRun, html, i + 1);
      var name = html.substring(i + 1, j);
      if (name === "") {
        text("<");
        i += 1;
        continue;
      }
      name = name.toLowerCase();
      var attrs = [];
      var selfClosing = false;
      while (j < n) {
        j = runEnd(spaceRun, html, j);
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
        var attrStart = j;
        j = runEnd(nameRun, html, j);
        var attrName = html.substring(attrStart, j);
        if (attrName === "") {
          j++;
          continue;
        }
        var value = "";
        j = runEnd(spaceRun, html, j);
        if (html.charAt(j) === "=") {
          j = runEnd(spaceRun, html, j + 1);
          var q = html.charAt(j);
          if (q === '"' || q === "'") {
            var close = html.indexOf(q, j + 1);
            if (close < 0) close = n;
            value = html.substring(j + 1, close);
            j = close + 1;
          } else {
            var valueStart = j;
            j = runEnd(unquotedRun, html, j);
            value = html.substring(valueStart, j);
          }
        }
        attrs.push([attrName.toLowerCase(), decode(value, true)]);
      }
      i = j;
      if (name === "script") {
        var endScript = endTagAt("script", i);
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
      if (name === "html" || name === "body") {
        addFixed(fixedAttrs[name], attrs);
        if (name === "body") inHead = false;
        continue;
      }
      if (name === "head") continue;
      if (!headTags[name]) inHead = false;
      var parentId = place();
      var id = nextId++;
      ops.push({ op: "el", id: id, tag: name, attrs: attrs });
      ops.push({ op: "ins", id: id, parent: parentId });
      if (rawTextTags[name]) {
        var endRaw = endTagAt(name, i);
        var raw = html.substring(i, endRaw < 0 ? n : endRaw);
        if (name === "textarea") raw = raw.substring(skipLeadingBreak(raw, 0));
        var rawGt = endRaw < 0 ? -1 : html.indexOf(">", endRaw);
        i = rawGt < 0 ? n : rawGt + 1;
        if (name === "style") {
          // A style element's sheet is its raw text, set with one "css" operation.
          ops.push({ op: "css", id: id, text: raw });
        } else if (raw !== "") {
          var rawId = nextId++;
          ops.push({ op: "text", id: rawId, data: decode(raw, false) });
          ops.push({ op: "ins", id: rawId, parent: id });
        }
        continue;
      }
      if (!voidTags[name] && !selfClosing && !inHead) {
        stack.push({ tag: name, id: id, hasChild: false, space: "" });
        if (name === "pre" || name === "listing") i = skipLeadingBreak(html, i);
      }
    }
    if (fixedAttrs.html.length > 0) ops[0].attrs = fixedAttrs.html;
    if (fixedAttrs.body.length > 0) ops[2].attrs = fixedAttrs.body;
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
