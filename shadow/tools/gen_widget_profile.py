#!/usr/bin/env python3
"""Writes shadow/widget_profile.json, the embedded widget profile.

The text is one JSON object, one space of indentation per level, one member or
element per line, lines ended by CR LF (one after the closing brace too),
non-ASCII characters as UTF-8. Run from anywhere; it writes beside this folder.
"""
import json
import os

def words(text):
    return text.split(", ")

DECISIONS = [
    ("D3", "A feature is in only when every client draws it; :hover and user-select: text are the exceptions, because a widget still works where a client lacks them."),
    ("D3a", "Version 1 takes the 2D canvas, CSS animations and transitions, script animations, and filter and backdrop-filter where clients draw them; forms, inner scrolling, 3D transforms and the magic move animation stay out."),
    ("D3b", "Fonts are the system's generic families only; any other family name is dropped."),
    ("D4", "Input is taps, and drags from version 1; there is no keyboard input at all, not even Enter or Space, since it would compete with the chat's input field."),
    ("D5", "The strict policy applies everywhere; the switches for script animations and morphing updates come from the profile."),
    ("D6", "3D transforms are cut from the release."),
    ("D8", "Outward SDK calls are opening a link (confirmed by the client, which shows the full URL), opening an in-messenger link (no confirmation of its own), both only on a tap, and haptics; a widget cannot send messages."),
    ("D11", "There is one widget model: the classic document model inside the sandbox."),
    ("D12a", "Above the height cap a widget is clipped hard; there is no full-screen mode."),
    ("D14", "Theming is the theme parameters and the --qm-theme-* custom properties, with a theme-change event."),
    ("D17", "localStorage is kept per account, chat and message id (the chat the message is in, since message ids are unique only within a chat), 4 KB with QuotaExceededError past it; sessionStorage lives in memory."),
    ("D18", "Text is not selectable by default; a widget turns selection on with user-select: text."),
    ("D20", "A widget is one HTML document carried inside the message, at most 4 KB compressed and 32 KB uncompressed; the server compresses it (zlib, level 9) and enforces both limits."),
    ("D21", "Version 1 has no accessibility support."),
    ("D23", "A widget detects the profile at run time through QuillmarWidget.profile, isProfileAtLeast, CSS.supports and @supports."),
    ("inv1", "Widget script runs only inside the sandboxed script engine."),
    ("inv2", "The host checks everything against the allow-lists."),
    ("inv4", "Only data: images, the host's blob: URLs and fragment (#) URLs reach the renderer."),
    ("inv5", "The script engine has no network access."),
    ("inv6", "Navigation is cancelled; the widget lives in a shadow scope."),
    ("P1", "The freeze of profile 1: a candidate is in when real widgets use it and the web renderers draw it; the rest stay out until the native renderers are measured for profile 2."),
    ("P1-grid", "Grid layout is in on condition that two of the clients' native renderers implement it before their releases."),
    ("P1-libs", "Widgets bring no script libraries of their own in version 1."),
    ("P1-ua", "The renderer's user-agent layer (tables.uaStylesheet) also sets the root and the text elements: the text colour, the client's text tokens (--qm-text-font-size, --qm-text-line-height and --qm-text-padding as the body's margin) and explicit sizes and margins for headings, paragraphs, lists, tables, quotes and code; a user-agent default in this profile means this layer, not a layout engine's own style sheet."),
    ("SDK", "SDK version 1: haptics without a gesture from a bucket of 5 refilled at 10 per second, any in-messenger link path, URLs of at most 256 characters, 16 handlers per event type, a widget stopped after 2 crashes in a row; its rule on double taps and long presses is replaced by G1."),
    ("G1", "Gestures follow one policy with the same thresholds on every client and in the sandbox. A double tap over the widget always belongs to the widget (both clicks and dblclick, on every element). Otherwise touch-action is the claim, decided at pointerdown over the target and its ancestors: with auto, holds and swipes belong to the message bubble and the widget gets pointercancel; with pan-y or pan-x, drags on the other axis belong to the widget; with none, everything belongs to the widget, holds (contextmenu) included. The leading 20 px of the widget and the bubble outside it never take a claim."),
    ("G2", "Vertical drags belong to the chat: a widget claims only horizontal drags, a vertical drag over it always scrolls the chat whatever touch-action says, and the widget gets pointercancel. auto: holds and drags belong to the bubble; pan-y: horizontal drags belong to the widget; pan-x claims nothing; none: horizontal drags and holds belong to the widget. The first move past the 10 px slop fixes the axis for the whole press; double taps and the leading 20 px stay as in G1; the engine under the renderer always allows vertical panning."),
    ("R1", "QuillmarWidget.setResizeAnchor with 'top' or 'bottom' says which edge of the bubble stays in place when the widget's height changes (top by default, so the widget grows downward; bottom makes it grow upward and moves the content above). It is an SDK addition inside profile 1 (the number stays 1; widgets test for the method), a bridge call that the policy checks and that needs no gesture; the host keeps the latest value and reports it with the height, and the client's list compensates its scroll."),
    ("I1", "A widget is fixed code plus changeable state: its HTML never changes after sending and only the bot writes the state. chatData is the chat's state (seen only in the chat where the message was first sent, never forwarded) and publicData the shared state (seen in forwards too); each is up to 1024 bytes of UTF-8 text, read-only in the widget, with the events chatDataChanged and publicDataChanged and no restart. The widget also gets isForward, chatType and viewer (id, first_name, last_name, username, is_premium; a field that breaks its rule is left out); a forward learns nothing of the chat it is in, and the viewer is known only where the widget may query the bot. request (data of 1 to 64 bytes) is a callback to the bot: the server decides per message whether a widget may query, and whether in the background (only for a message as first sent in the private chat with the bot); on a tap one request per tap, shared with openLink, openQuillmarLink and copyText; in the background while visible one when the widget comes on screen and then one every 5 s; one in flight at a time; it resolves with a result text of at most 1024 bytes or rejects with an error code, and the answer does not change the state. copyText (1 to 256 characters) works on a tap and the client shows what it copied. isPreview: an inline result shown before it is sent gets its state but no input, no bridge call besides ready and setResizeAnchor, no chat type or viewer, and web storage that is never committed."),
    ("L1", "Strict limits from the start, about twice what real widgets use; past a counted cap the widget stops."),
    ("L2", "At most 16 heavy boxes at once (a box shadow with blur, a filter, a backdrop-filter, opacity below 1 except on a disabled or pressed button, or a running animation of filter, backdrop-filter, opacity or a blurred box shadow), of them at most 2 with backdrop-filter; every renderer counts them on the computed style and past either cap the widget stops."),
    ("P1-safe-area", "A client draws the message time and status over the bottom corner of a widget that has no caption below it (with a caption below, or above, nothing is drawn over it). env() with safe-area-inset-top, -right, -bottom or -left and an optional fallback is in: the validator rewrites it to var(--qm-content-safe-area-inset-...) with the same fallback, root variables that the renderer sets like the theme's (bottom the height of the time's band, the others 0), and --qm-content-safe-area-corner-left and --qm-content-safe-area-corner-right give the width of the client's corner in that band (a physical side: right in a left-to-right interface, left in a right-to-left one); all are 0 with a caption below. Any other env() name resolves to its fallback or drops the declaration. The user-agent layer adds the band to the body's bottom padding, and QuillmarWidget.contentSafeAreaInset with the event contentSafeAreaChanged gives script the same numbers."),
    ("L3", "At most 1024 levels of element nesting; past it the widget stops. The validator refuses a too-deep document before any renderer lays it out, so that one cap protects every client."),
]

KEEP = words("html, head, body, div, span, p, a, b, i, u, s, em, strong, small, sub, sup, mark, code, pre, kbd, samp, var, abbr, cite, q, blockquote, del, ins, dfn, time, data, address, br, hr, wbr, h1, h2, h3, h4, h5, h6, header, footer, main, nav, section, article, aside, hgroup, search, ul, ol, li, dl, dt, dd, menu, table, thead, tbody, tfoot, tr, td, th, caption, colgroup, col, button, details, summary, figure, figcaption, picture, img, canvas")
AS_SPAN = words("ruby, rt, rp, bdi, bdo, font, big, tt, strike, nobr, label, legend, output")
AS_DIV = words("center, form, dialog")
DROP = words("input, select, option, optgroup, textarea, datalist, fieldset, progress, meter, script, iframe, frame, frameset, object, embed, link, meta, base, portal, noscript, set, title, template, applet, param, noembed, noframes, plaintext, xmp, listing, slot, track, area, map, math, metadata, fencedframe, audio, video, source")

HTML_ATTRIBUTES = words("class, id, title, lang, dir, hidden, role, colspan, rowspan, span, width, height, alt, open, start, reversed, datetime, value, type, disabled")
SVG_ELEMENTS = words("svg, g, path, rect, circle, ellipse, line, polyline, polygon, text, tspan, defs, symbol, use, linearGradient, radialGradient, stop, title, desc, a")
SVG_ATTRIBUTES = words("class, id, lang, role, viewBox, preserveAspectRatio, x, y, x1, y1, x2, y2, cx, cy, r, rx, ry, d, points, dx, dy, rotate, transform, width, height, fill, fill-opacity, fill-rule, stroke, stroke-width, stroke-opacity, stroke-linecap, stroke-linejoin, stroke-dasharray, stroke-dashoffset, stroke-miterlimit, opacity, color, display, visibility, overflow, text-anchor, dominant-baseline, alignment-baseline, baseline-shift, font-family, font-size, font-weight, font-style, letter-spacing, word-spacing, text-decoration, gradientUnits, gradientTransform, spreadMethod, fx, fy, fr, offset, stop-color, stop-opacity, pointer-events, shape-rendering, text-rendering, vector-effect, paint-order, cursor, pathLength, version, xml:space, xml:lang")
IMAGES = words("image/png, image/jpeg, image/jpg, image/gif, image/webp")
EVENTS = words("click, pointerdown, pointerup, pointermove, pointerenter, pointerleave, pointerover, pointerout, pointercancel, dblclick, contextmenu, mousedown, mouseup, mousemove, mouseenter, mouseleave, mouseover, mouseout, load, error, toggle, animationstart, animationend, animationiteration, transitionend")
METHODS = words("setPointerCapture, releasePointerCapture, scrollTo, scrollBy, observeResize, unobserveResize")
PROPERTIES = words("scrollTop, scrollLeft")
CANVAS_METHODS = words("save, restore, scale, rotate, translate, transform, setTransform, resetTransform, clearRect, fillRect, strokeRect, beginPath, closePath, moveTo, lineTo, bezierCurveTo, quadraticCurveTo, arc, arcTo, ellipse, rect, roundRect, fill, stroke, clip, fillText, strokeText, setLineDash, drawImage, reset")
CANVAS_PROPERTIES = words("fillStyle, strokeStyle, lineWidth, lineCap, lineJoin, miterLimit, lineDashOffset, font, textAlign, textBaseline, direction, globalAlpha, imageSmoothingEnabled, imageSmoothingQuality")
CSS_PROPERTIES = words("display, flex, flex-direction, flex-wrap, flex-flow, flex-grow, flex-shrink, flex-basis, justify-content, align-items, align-self, align-content, order, place-items, place-content, place-self, justify-items, justify-self, gap, row-gap, column-gap, grid-gap, grid-row-gap, grid-column-gap, grid, grid-template, grid-template-columns, grid-template-rows, grid-template-areas, grid-column, grid-column-start, grid-column-end, grid-row, grid-row-start, grid-row-end, grid-area, grid-auto-flow, grid-auto-columns, grid-auto-rows, width, height, min-width, min-height, max-width, max-height, margin, margin-top, margin-right, margin-bottom, margin-left, padding, padding-top, padding-right, padding-bottom, padding-left, border, border-width, border-style, border-color, border-top, border-right, border-bottom, border-left, border-top-width, border-right-width, border-bottom-width, border-left-width, border-top-style, border-right-style, border-bottom-style, border-left-style, border-top-color, border-right-color, border-bottom-color, border-left-color, border-radius, border-top-left-radius, border-top-right-radius, border-bottom-right-radius, border-bottom-left-radius, border-collapse, border-spacing, table-layout, caption-side, empty-cells, box-sizing, aspect-ratio, outline, outline-width, outline-style, outline-color, outline-offset, box-shadow, float, clear, object-fit, object-position, position, top, right, bottom, left, inset, z-index, overflow, overflow-x, overflow-y, visibility, opacity, color, background, background-color, background-image, background-size, background-position, background-position-x, background-position-y, background-repeat, background-origin, background-clip, color-scheme, font, font-family, font-size, font-weight, font-style, line-height, font-variant-numeric, font-feature-settings, text-align, text-indent, text-decoration, text-decoration-line, text-decoration-color, text-decoration-style, text-decoration-thickness, text-underline-offset, text-transform, letter-spacing, word-spacing, white-space, white-space-collapse, text-wrap-mode, overflow-wrap, word-wrap, word-break, text-overflow, vertical-align, list-style, list-style-type, list-style-position, direction, unicode-bidi, transform, transform-origin, transform-box, translate, rotate, scale, filter, backdrop-filter, -webkit-backdrop-filter, pointer-events, touch-action, cursor, content, counter-reset, counter-increment, quotes, transition, transition-property, transition-duration, transition-timing-function, transition-delay, animation, animation-name, animation-duration, animation-timing-function, animation-delay, animation-iteration-count, animation-direction, animation-fill-mode, animation-play-state, fill, fill-opacity, fill-rule, stroke, stroke-width, stroke-opacity, stroke-linecap, stroke-linejoin, stroke-dasharray, stroke-dashoffset, stroke-miterlimit, stop-color, stop-opacity, text-anchor, dominant-baseline, paint-order, vector-effect, shape-rendering, cx, cy, r, rx, ry, all, appearance, -webkit-appearance, will-change, text-rendering, -webkit-font-smoothing, -moz-osx-font-smoothing, -webkit-tap-highlight-color, user-select, -webkit-user-select")
CSS_FUNCTIONS = words("var, calc, min, max, clamp, rgb, rgba, hsl, hsla, light-dark, linear-gradient, repeating-linear-gradient, radial-gradient, repeating-radial-gradient, conic-gradient, repeating-conic-gradient, translate, translatex, translatey, rotate, scale, scalex, scaley, skew, skewx, skewy, matrix, blur, brightness, drop-shadow, cubic-bezier, steps, linear, attr, counter, counters, minmax, repeat, fit-content, env, url")
CSS_UNITS = words("px, em, rem, ch, ex, pt, pc, cm, mm, in, q, vw, svw, lvw, dvw, vi, svi, lvi, dvi, vmin, svmin, lvmin, dvmin, vmax, svmax, lvmax, dvmax, deg, rad, grad, turn, s, ms, fr")
DISPLAY_VALUES = words("block, inline, inline-block, none, flex, inline-flex, grid, inline-grid, table, inline-table, table-row, table-cell, table-caption, table-row-group, table-header-group, table-footer-group, table-column, table-column-group")

UA_RULES = [
    ":where(html){color:var(--qm-theme-text-color);font:var(--qm-text-font-size,15px)/var(--qm-text-line-height,1.35) system-ui,sans-serif;-webkit-text-size-adjust:none;text-size-adjust:none;overflow-wrap:break-word;-webkit-user-select:none;user-select:none;-webkit-touch-callout:none}",
    ":where(body){margin:var(--qm-text-padding,8px 12px);padding:0;padding-bottom:var(--qm-content-safe-area-inset-bottom,0px)}",
    ":where(h1,h2,h3,h4,h5,h6){margin:.75em 0 .35em;font-weight:600;line-height:1.25}",
    ":where(h1){font-size:1.6em}",
    ":where(h2){font-size:1.35em}",
    ":where(h3){font-size:1.2em}",
    ":where(h4){font-size:1.07em}",
    ":where(h5){font-size:1em}",
    ":where(h6){font-size:.87em}",
    ":where(p,ul,ol,menu,dl,pre,blockquote,figure,table){margin:.6em 0}",
    ":where(ul,ol,menu){padding:0 0 0 1.5em;padding-inline-start:1.5em;padding-inline-end:0}",
    ":where(ul,menu){list-style-type:disc}",
    ":where(ol){list-style-type:decimal}",
    ":where(li ul,li menu){list-style-type:circle}",
    ":where(li ul,li ol,li menu,li dl){margin:0}",
    ":where(dt){font-weight:600}",
    ":where(dd){margin:0 0 0 1.5em;margin-inline-start:1.5em;margin-inline-end:0}",
    ":where(table){border-collapse:collapse;border-spacing:0}",
    ":where(caption){padding:0 0 .3em;color:var(--qm-theme-hint-color);font-size:.87em;text-align:left;text-align:start}",
    ":where(th,td){padding:.3em .6em;border-bottom:1px solid var(--qm-theme-section-separator-color);text-align:left;text-align:start;vertical-align:top}",
    ":where(th){font-weight:600}",
    ":where(th:last-child,td:last-child){padding-right:0;padding-inline-end:0;padding-inline-start:.6em}",
    ":where(th:first-child,td:first-child){padding-left:0;padding-inline-start:0;padding-inline-end:.6em}",
    ":where(hr){height:0;margin:.6em 0;border:0;border-top:1px solid var(--qm-theme-section-separator-color)}",
    ":where(pre,code,kbd,samp){font-family:ui-monospace,monospace;font-size:.9em}",
    ":where(pre code,pre kbd,pre samp){font-size:1em}",
    ":where(pre){padding:.5em .7em;border-radius:6px;background:rgba(128,128,128,.12);white-space:pre-wrap}",
    ":where(blockquote){padding:0 0 0 .75em;padding-inline-start:.75em;padding-inline-end:0;border-left:3px solid var(--qm-theme-accent-text-color);border-inline-start:3px solid var(--qm-theme-accent-text-color);border-inline-end:0}",
    ":where(figcaption){margin:.3em 0 0;color:var(--qm-theme-hint-color);font-size:.87em}",
    ":where(img){max-width:100%}",
    ":where(a[href]){color:var(--qm-theme-link-color);text-decoration:none}",
    ":where(b,strong){font-weight:600}",
    ":where(i,em,cite,dfn,var){font-style:italic}",
    ":where(small){font-size:.85em}",
    ":where(sub,sup){position:relative;font-size:.75em;line-height:0;vertical-align:baseline}",
    ":where(sup){top:-.5em}",
    ":where(sub){bottom:-.25em}",
    ":where(mark){background:rgba(255,204,0,.4);color:inherit}",
    ":where(body>:first-child){margin-top:0}",
    ":where(body>:last-child){margin-bottom:0}",
    ":where(button){appearance:none;-webkit-appearance:none;margin:0;border:0;border-radius:var(--qm-button-radius,8px);padding:var(--qm-button-padding,8px 14px);min-height:var(--qm-button-height,auto);font:var(--qm-button-font,500 14px/1.2 system-ui,sans-serif);background:var(--qm-button-bg,rgba(51,144,236,.12));color:var(--qm-button-text,inherit);cursor:pointer;-webkit-tap-highlight-color:transparent}",
    ":where(button:not([disabled])):active{opacity:var(--qm-button-pressed-opacity,.7)}",
    ":where(button[disabled]){opacity:var(--qm-button-disabled-opacity,.5);cursor:default}",
]
UA_SHEET = "@layer qw-ua{" + "".join(UA_RULES) + "}"

# Feature rows by area: (area, in ids, out ids). A trailing "?" marks a
# conditional row.
AREAS = [
    ("html", "html.el.structure, html.el.headings, html.el.sections, html.el.inline-text, html.el.sub-sup, html.el.pre, html.el.blockquote, html.el.lists, html.el.table, html.el.img, html.el.canvas, html.el.button, html.el.details, html.el.a-fragment, html.el.a-external, html.el.unknown, html.attr.global, html.attr.dir, html.attr.data-aria, html.attr.event-handlers",
     "html.el.ruby, html.el.legacy, html.el.img-svg, html.el.img-other-formats, html.el.img-remote, html.el.forms, html.el.progress-meter, html.el.dialog-popover, html.el.media, html.el.embedding, html.attr.legacy-presentational, html.attr.contenteditable, html.attr.draggable, html.attr.tabindex"),
    ("svg", "svg.shapes, svg.structure, svg.text, svg.gradients, svg.css",
     "svg.clip-mask, svg.filters, svg.smil, svg.foreign-object, svg.image"),
    ("css", "css.display.basic, css.display.flex, css.gap.flex, css.display.grid, css.display.table, css.box.size, css.box.spacing, css.box.border, css.box.radius, css.box.sizing, css.box.aspect-ratio, css.box.outline, css.box.shadow, css.box.float, css.box.object-fit, css.position.relative-absolute, css.position.fixed, css.position.z-index, css.overflow.clip, css.visibility, css.opacity, css.color.basic, css.color.light-dark, css.background.basic, css.gradient.linear, css.gradient.radial, css.gradient.conic, css.font.generic, css.font.ui-families, css.font.basic, css.font.variant-numeric, css.text.align, css.text.decoration, css.text.transform, css.text.white-space, css.text.wrap, css.text.overflow, css.text.vertical-align, css.text.list-style, css.text.rtl, css.text.emoji, css.text.selection, css.transform.2d, css.filter.blur-brightness-drop-shadow?, css.backdrop-filter?, css.pointer-events, css.touch-action, css.cursor, css.value.units, css.value.vw, css.value.math, css.value.custom-properties, css.value.keywords, css.value.content, css.value.env",
     "css.display.other, css.box.logical, css.box.columns, css.position.sticky, css.overflow.scroll, css.color.modern, css.color.mix, css.background.clip-text, css.url.remote, css.font.named, css.font.face, css.text.line-clamp, css.text.shadow, css.text.writing-mode, css.transform.3d, css.filter.other, css.filter.url, css.blend, css.clip-path, css.mask, css.value.vh"),
    ("selector", "sel.basic, sel.structural, sel.is-where, sel.root, sel.before-after, sel.hover, sel.active",
     "sel.has, sel.first-letter-line, sel.focus, sel.form-state, sel.host-scoped, sel.target"),
    ("at-rule", "at.media.width, at.media.color-scheme, at.media.reduced-motion, at.supports, at.keyframes",
     "at.media.hover-pointer, at.media.other, at.import-namespace, at.container, at.layer, at.property, at.exotic, at.nesting"),
    ("animation", "anim.transition, anim.keyframes, anim.play-state, anim.easing, anim.events, anim.waapi?, anim.waapi-css-control?",
     "anim.magic-move"),
    ("canvas", "canvas.rect, canvas.path, canvas.line-style, canvas.colors, canvas.gradients, canvas.transform, canvas.clip, canvas.text, canvas.alpha, canvas.path2d, canvas.draw-image, canvas.hit-test, canvas.hidpi",
     "canvas.conic-gradient, canvas.pattern, canvas.composite, canvas.shadow, canvas.filter, canvas.image-data, canvas.readback, canvas.webgl"),
    ("js", "js.dom.core, js.dom.query, js.dom.style, js.dom.events, js.layout.rect, js.layout.box, js.layout.computed-style, js.layout.match-media, js.layout.resize-observer, js.layout.intersection-observer, js.layout.element-from-point, js.layout.measure-text, js.timers, js.raf, js.microtasks, js.storage.local, js.storage.session, js.intl, js.intl.format-to-parts, js.locale, js.crypto-random, js.builtins, js.eval, js.css-supports, js.visibility",
     "js.focus, js.libraries, js.network, js.navigation, js.dialogs, js.device, js.shadow-dom, js.blob-file, js.fullscreen"),
    ("sdk", "qw.ready, qw.theme, qw.theme-params, qw.open-link, qw.open-quillmar-link, qw.haptic, qw.profile, qw.events, qw.is-active, qw.content-safe-area, qw.resize-anchor, qw.bot-data, qw.context, qw.request, qw.copy-text, qw.watch-public-data, qw.preview",
     "qw.send-message"),
    ("input", "input.tap, input.pointer, input.mouse-compat, input.drag, input.hover-events, input.dblclick, input.long-press, input.user-activation, input.prevent-default",
     "input.touch-events, input.keyboard, input.key-activation, input.key-gesture, input.wheel-scroll"),
    ("limit", "limit.text-node, limit.text-budget, limit.nodes, limit.nesting, limit.timers, limit.cpu, limit.memory, limit.storage, limit.attribute, limit.batch, limit.css-rules, limit.canvas-commands, limit.animations, limit.main-thread, limit.canvas-pixels, limit.paint-heavy, limit.paint-backdrop, limit.image-pixels, limit.html-size, limit.url-length, limit.event-handlers, limit.haptic-rate", ""),
    ("behaviour", "behaviour.theme-switch, behaviour.offscreen-pause, behaviour.auto-height, behaviour.no-selection, behaviour.policy-strict, behaviour.restart, behaviour.gesture-claim, behaviour.storage-persist, behaviour.storage-forward, behaviour.message-edit, behaviour.size-hint, behaviour.time-corner, behaviour.resize-anchor, behaviour.data-edit, behaviour.forward-copy, behaviour.preview, behaviour.network-marker", ""),
]

AREA_DECISION = {"html": "D3", "svg": "D3", "css": "P1", "selector": "P1", "at-rule": "P1", "animation": "D3a",
                 "canvas": "D3a", "js": "P1", "sdk": "D8", "input": "D4", "limit": "L1", "behaviour": "D5"}
ROW_DECISION = {
    "html.el.forms": "D3a", "html.el.img-remote": "inv4", "html.attr.event-handlers": "inv2",
    "html.el.embedding": "inv1", "html.el.dialog-popover": "D12a", "html.attr.tabindex": "D4",
    "css.display.grid": "P1-grid", "css.transform.3d": "D6", "css.font.generic": "D3b", "css.font.named": "D3b",
    "css.font.face": "D3b", "css.font.ui-families": "D3b", "css.text.selection": "D18", "css.value.env": "P1-safe-area",
    "css.overflow.scroll": "D3a", "css.value.custom-properties": "D14", "sel.hover": "D3", "at.media.color-scheme": "D14",
    "anim.magic-move": "D3a", "js.libraries": "P1-libs", "js.network": "inv5", "js.navigation": "inv6",
    "js.fullscreen": "D12a", "js.storage.local": "D17", "js.storage.session": "D17", "js.css-supports": "D23",
    "qw.theme": "D14", "qw.theme-params": "D14", "qw.profile": "D23", "qw.haptic": "SDK", "qw.events": "SDK",
    "qw.resize-anchor": "R1", "qw.content-safe-area": "P1-safe-area", "qw.bot-data": "I1", "qw.context": "I1",
    "qw.request": "I1", "qw.copy-text": "I1", "qw.watch-public-data": "I1", "qw.preview": "I1",
    "input.dblclick": "G1", "input.long-press": "G1", "input.drag": "G2", "input.keyboard": "D4",
    "limit.nesting": "L3", "limit.paint-heavy": "L2", "limit.paint-backdrop": "L2", "limit.html-size": "D20",
    "limit.storage": "D17", "limit.url-length": "SDK", "limit.event-handlers": "SDK", "limit.haptic-rate": "SDK",
    "behaviour.gesture-claim": "G1", "behaviour.no-selection": "D18", "behaviour.theme-switch": "D14",
    "behaviour.auto-height": "D12a", "behaviour.resize-anchor": "R1", "behaviour.time-corner": "P1-safe-area",
    "behaviour.data-edit": "I1", "behaviour.preview": "I1", "behaviour.forward-copy": "I1",
    "behaviour.storage-persist": "D17", "behaviour.storage-forward": "D17", "behaviour.message-edit": "I1",
    "behaviour.network-marker": "inv5", "behaviour.restart": "SDK",
}

TITLES = {
    "html.el.structure": "Document structure: html, head, body, div and span",
    "html.el.headings": "Headings h1 to h6",
    "html.el.unknown": "Unknown tags render as span",
    "html.attr.event-handlers": "Inline event handler attributes are removed; handlers go through onEvent",
    "css.text.selection": "Text selection with user-select",
    "css.value.env": "env() safe-area insets through the content safe-area variables",
    "limit.text-node": "Length of one text value",
    "limit.text-budget": "Text of the whole document",
    "limit.nodes": "Nodes of the document",
    "limit.nesting": "Element nesting depth",
    "limit.timers": "Live timers",
    "limit.cpu": "Script time",
    "limit.memory": "Script heap",
    "limit.storage": "Web storage per message",
    "limit.attribute": "Attribute and inline style values",
    "limit.batch": "Operations in one batch",
    "limit.css-rules": "Style rules and keyframes",
    "limit.canvas-commands": "Canvas commands in one task",
    "limit.animations": "Running script animations",
    "limit.main-thread": "Host work on the main thread",
    "limit.canvas-pixels": "Canvas pixels",
    "limit.paint-heavy": "Heavy boxes",
    "limit.paint-backdrop": "Backdrop-filter boxes",
    "limit.image-pixels": "Size of a data: image",
    "limit.html-size": "Size of the widget document",
    "limit.url-length": "Length of an outward URL",
    "limit.event-handlers": "Handlers per event type",
    "limit.haptic-rate": "Rate of haptics",
}

LIMIT_NOTES = {
    "limit.text-node": "A text value (text node, canvas string, Path2D data) up to 32 K UTF-16 units; past it the widget stops.",
    "limit.text-budget": "Document text 48 K units, past it the widget stops; complex-script text 8192 units, past it the text is refused.",
    "limit.nodes": "At most 2000 nodes (elements, text, comments) once a batch is applied; past it the widget stops.",
    "limit.nesting": "At most 1024 levels of element nesting once a batch is applied; past it the widget stops.",
    "limit.timers": "At most 64 live timers (RangeError past it).",
    "limit.cpu": "300 ms of script per second (timers deferred); one task at most 500 ms; at most 128 layout queries in one task, taking at most 1000 ms; past these the widget stops.",
    "limit.memory": "Script heap 8 MB.",
    "limit.storage": "localStorage 4 KB per message (QuotaExceededError).",
    "limit.attribute": "Attribute and inline-style values up to 8 K UTF-16 units; past it the widget stops.",
    "limit.batch": "At most 10 000 operations in one batch; past it the widget stops.",
    "limit.css-rules": "At most 400 CSS rules and 32 @keyframes; past them the widget stops.",
    "limit.canvas-commands": "At most 4000 canvas commands per canvas in one task (RangeError past it).",
    "limit.animations": "At most 64 running script animations; further ones are not rendered.",
    "limit.main-thread": "The host's main-thread work for a widget (its layout queries, 25 µs per operation, 2 µs per canvas command, 100 µs per 1,000 bytes of an operation batch) at most 100 ms per second; timers and frames deferred past it.",
    "limit.canvas-pixels": "All canvases together at most 2048 × 2048 pixels; past it the widget stops; never more than 4096 × 4096 applied.",
    "limit.paint-heavy": "At most 16 heavy boxes at once; past it the widget stops.",
    "limit.paint-backdrop": "Of those at most 2 with backdrop-filter; past it the widget stops.",
    "limit.image-pixels": "A data: image of at most 1024 × 1024 pixels; larger ones show the placeholder.",
    "limit.html-size": "HTML up to 32 KB, and 4 KB after zlib compression (enforced by the server).",
    "limit.url-length": "openLink / openQuillmarLink URLs of at most 256 characters (TypeError past it).",
    "limit.event-handlers": "At most 16 handlers per event type in onEvent.",
    "limit.haptic-rate": "Haptics from a bucket of 5 refilled at 10 per second, free while a finger is down and 5 s after it is lifted, otherwise one 1 s series; the rest dropped.",
}

DECLARATION_DROPPED = "The declaration is dropped."
NEUTRALISE = {
    "html.el.ruby": "Rendered as span.",
    "html.el.legacy": "Rendered as span.",
    "html.el.img-svg": "Shows the placeholder image without a request.",
    "html.el.img-other-formats": "Shows the placeholder image without a request.",
    "html.el.img-remote": "Shows the placeholder image without a request.",
    "html.el.forms": "Form controls are dropped with their subtree; form becomes div.",
    "html.el.progress-meter": "Dropped with its subtree.",
    "html.el.dialog-popover": "dialog becomes div.",
    "html.el.media": "Dropped with its subtree.",
    "html.el.embedding": "Dropped with its subtree.",
    "html.attr.legacy-presentational": "The attribute is dropped.",
    "html.attr.contenteditable": "The attribute is dropped.",
    "html.attr.draggable": "The attribute is dropped.",
    "html.attr.tabindex": "The attribute is dropped.",
    "svg.clip-mask": "Dropped with its subtree.",
    "svg.filters": "Dropped with its subtree.",
    "svg.smil": "Dropped with its subtree.",
    "svg.foreign-object": "Dropped with its subtree.",
    "svg.image": "Dropped with its subtree.",
    "css.display.other": DECLARATION_DROPPED,
    "css.box.logical": "The declaration is dropped; an earlier physical fallback declaration then applies.",
    "css.box.columns": DECLARATION_DROPPED,
    "css.position.sticky": "position: sticky becomes relative.",
    "css.overflow.scroll": "Scrolling overflow becomes hidden: nothing scrolls inside a widget.",
    "css.color.modern": DECLARATION_DROPPED,
    "css.color.mix": DECLARATION_DROPPED,
    "css.background.clip-text": DECLARATION_DROPPED,
    "css.url.remote": DECLARATION_DROPPED,
    "css.font.named": "Other families are dropped from the list; system UI vendor names become system-ui; an empty list falls back to the default.",
    "css.font.face": "The at-rule is dropped.",
    "css.text.line-clamp": DECLARATION_DROPPED,
    "css.text.shadow": DECLARATION_DROPPED,
    "css.text.writing-mode": DECLARATION_DROPPED,
    "css.transform.3d": DECLARATION_DROPPED,
    "css.filter.other": DECLARATION_DROPPED,
    "css.filter.url": DECLARATION_DROPPED,
    "css.blend": DECLARATION_DROPPED,
    "css.clip-path": DECLARATION_DROPPED,
    "css.mask": DECLARATION_DROPPED,
    "css.value.vh": DECLARATION_DROPPED,
    "sel.has": "The selector never matches and is dropped from its list.",
    "sel.first-letter-line": "The selector never matches and is dropped from its list.",
    "sel.focus": "The selector never matches and is dropped from its list.",
    "sel.form-state": "The selector never matches and is dropped from its list.",
    "sel.host-scoped": "The selector never matches and is dropped from its list.",
    "sel.target": "The selector never matches and is dropped from its list.",
    "at.media.hover-pointer": "The @media rule is dropped and matchMedia answers false for it.",
    "at.media.other": "The @media rule is dropped and matchMedia answers false for it.",
    "at.import-namespace": "The at-rule is dropped.",
    "at.container": "The at-rule is dropped with its nested rules.",
    "at.layer": "The at-rule is dropped with its nested rules.",
    "at.property": "The at-rule is dropped.",
    "at.exotic": "The at-rule is dropped.",
    "at.nesting": "Nested rules are dropped.",
    "anim.magic-move": "Updates apply without the morphing animation.",
    "canvas.conic-gradient": "Draws nothing.",
    "canvas.pattern": "Draws nothing.",
    "canvas.composite": "Draws with the default compositing.",
    "canvas.shadow": "Draws without the shadow.",
    "canvas.filter": "Draws without the filter.",
    "canvas.image-data": "getImageData gives transparent pixels.",
    "canvas.readback": "toDataURL gives an empty image.",
    "canvas.webgl": "The WebGL context is null.",
    "js.focus": "The call is inert.",
    "js.libraries": "Nothing is loaded.",
    "js.network": "fetch rejects with NetworkDisabledError.",
    "js.navigation": "Navigation never happens; window.open goes through openLink.",
    "js.dialogs": "confirm gives false and prompt null.",
    "js.device": "The interface is inert.",
    "js.shadow-dom": "attachShadow throws NotSupportedError.",
    "js.blob-file": "The interface is inert.",
    "js.fullscreen": "The request rejects.",
    "qw.send-message": "The method is absent.",
    "input.touch-events": "Touch events are never forwarded.",
    "input.keyboard": "Key events are never forwarded.",
    "input.key-activation": "Only pointer presses grant a gesture.",
    "input.key-gesture": "Only pointer presses grant a gesture.",
    "input.wheel-scroll": "Wheel events are never forwarded.",
}

MATCHES = {
    "html.el.headings": {"tags": ["h1", "h2", "h3", "h4", "h5", "h6"]},
    "html.el.canvas": {"tags": ["canvas"]},
    "html.el.forms": {"tags": ["form", "input", "select", "option", "optgroup", "textarea", "datalist", "fieldset"]},
    "css.display.flex": {"properties": ["flex", "flex-direction", "flex-wrap", "flex-flow", "flex-grow", "flex-shrink", "flex-basis"], "values": ["flex", "inline-flex"]},
    "css.text.selection": {"properties": ["user-select", "-webkit-user-select"]},
    "css.value.env": {"functions": ["env"]},
    "css.color.light-dark": {"functions": ["light-dark"]},
    "sel.hover": {"selectors": [":hover"]},
    "at.media.color-scheme": {"media": ["prefers-color-scheme"]},
    "canvas.draw-image": {"canvas": ["drawImage"]},
    "js.network": {"apis": ["fetch", "XMLHttpRequest", "WebSocket"]},
    "input.dblclick": {"events": ["dblclick"]},
    "svg.shapes": {"svgTags": ["path", "rect", "circle", "ellipse", "line", "polyline", "polygon"]},
    "css.value.units": {"units": ["px", "em", "rem", "%"]},
    "at.keyframes": {"atrules": ["keyframes", "-webkit-keyframes"]},
    "html.attr.data-aria": {"attrs": ["data-*", "aria-*"]},
}

NOTES = {
    "css.text.selection": "Text is not selectable unless a widget asks for it.",
    "html.el.unknown": "Custom element names are kept as written.",
}


def title_of(row_id):
    if row_id in TITLES:
        return TITLES[row_id]
    tail = row_id.split(".", 1)[1]
    text = tail.replace(".", ": ").replace("-", " ")
    return text[0].upper() + text[1:]


def feature_rows():
    rows = []
    for area, ins, outs in AREAS:
        for status, listed in (("in", ins), ("out", outs)):
            for raw in (words(listed) if listed else []):
                conditional = raw.endswith("?")
                row_id = raw.rstrip("?")
                row = {"id": row_id, "area": area, "title": title_of(row_id), "status": status,
                       "decision": ROW_DECISION.get(row_id, AREA_DECISION[area])}
                if conditional:
                    row["conditional"] = True
                if status == "out":
                    row["neutralise"] = NEUTRALISE[row_id]
                note = NOTES.get(row_id) or LIMIT_NOTES.get(row_id)
                if row_id == "css.text.selection":
                    row["match"] = MATCHES[row_id]
                    row["note"] = note
                else:
                    if note:
                        row["note"] = note
                    if row_id in MATCHES:
                        row["match"] = MATCHES[row_id]
                rows.append(row)
    return rows


def profile():
    elements = {}
    for tags, action in ((KEEP, "keep"), (AS_SPAN, "span"), (AS_DIV, "div"), (DROP, "drop")):
        for tag in tags:
            elements[tag] = action
    return {
        "$comment": "The widget profile: the contract of what a widget may use, which every client enforces. It is generated from the profile's sources; a widget detects it at run time through the SDK's profile number, isProfileAtLeast, CSS.supports and @supports.",
        "profile": 1,
        "frozen": "2026-10-17",
        "decisions": dict(DECISIONS),
        "tables": {
            "html": {"elements": elements, "unknown": "span", "attributes": HTML_ATTRIBUTES,
                     "attributePrefixes": ["data-", "aria-"]},
            "svg": {"elements": SVG_ELEMENTS, "attributes": SVG_ATTRIBUTES},
            "images": IMAGES,
            "events": EVENTS,
            "methods": METHODS,
            "properties": PROPERTIES,
            "canvas": {"methods": CANVAS_METHODS, "properties": CANVAS_PROPERTIES, "gradients": ["linear", "radial"],
                       "queries": words("isPointInPath, isPointInStroke, getTransform, getLineDash, measureText")},
            "css": {
                "properties": CSS_PROPERTIES,
                "functions": CSS_FUNCTIONS,
                "units": CSS_UNITS,
                "values": {"display": DISPLAY_VALUES, "position": words("static, relative, absolute, fixed"),
                           "user-select": words("none, text, auto"), "-webkit-user-select": words("none, text, auto")},
                "rewrite": {"position": {"sticky": "relative", "-webkit-sticky": "relative"},
                            "overflow": {"auto": "hidden", "scroll": "hidden", "overlay": "hidden"}},
                "filterFunctions": words("blur, brightness, drop-shadow"),
                "transform3d": words("matrix3d, translate3d, translatez, scale3d, scalez, rotate3d, rotatex, rotatey, rotatez, perspective"),
                "fonts": {"generic": words("system-ui, sans-serif, serif, monospace, ui-sans-serif, ui-serif, ui-monospace, ui-rounded"),
                          "fallback": {"ui-sans-serif": "sans-serif", "ui-serif": "serif", "ui-monospace": "monospace",
                                       "ui-rounded": "sans-serif"},
                          "aliases": {"-apple-system": "system-ui", "blinkmacsystemfont": "system-ui"},
                          "default": "system-ui"},
                "pseudoClasses": words("hover, active, root, lang, first-child, last-child, only-child, nth-child, nth-last-child, nth-of-type, nth-last-of-type, first-of-type, last-of-type, only-of-type, empty, is, where, not, before, after"),
                "pseudoElements": words("before, after"),
                "pseudoRewrite": {"disabled": "[disabled]", "enabled": ":not([disabled])"},
                "atRules": words("media, supports, keyframes, -webkit-keyframes"),
                "mediaTypes": words("all, screen"),
                "mediaFeatures": words("width, min-width, max-width, aspect-ratio, min-aspect-ratio, max-aspect-ratio, orientation, prefers-color-scheme, prefers-reduced-motion"),
            },
            "uaStylesheet": UA_SHEET,
        },
        "features": feature_rows(),
    }


def main():
    doc = profile()
    rows = doc["features"]
    assert len(DECISIONS) == 33 and len(doc["tables"]["html"]["elements"]) == 131
    assert len(CSS_PROPERTIES) == 216 and len(CSS_FUNCTIONS) == 41 and len(CSS_UNITS) == 34
    assert len(rows) == 280 and sum(r["status"] == "in" for r in rows) == 202, (len(rows), sum(r["status"] == "in" for r in rows))
    assert len(UA_SHEET.encode()) == 3305, len(UA_SHEET.encode())
    text = json.dumps(doc, indent=1, ensure_ascii=False).replace("\n", "\r\n") + "\r\n"
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "widget_profile.json")
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
