// The predefined heap strings: string handle n (from 1) is entry n - 1.
// They are made first when a heap is built, as static records, so code may
// refer to them by these constant handles.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvo {

// The order is the numbering: an entry put in the middle shifts every later handle, so the
// constants below must be renumbered with it and the extent raised. Entries are sorted by their
// bytes with letter case ignored, which is why "BYTES_PER_ELEMENT" follows "byteOffset". With too
// few entries for the extent, the rest would be empty views, and the length check at the end of
// the file would stop the build; too many do not compile.
inline constexpr std::array<std::string_view, 260> kBuiltinStrings = {
    "*default*",
    "[object Arguments]",
    "[object Array]",
    "[object Boolean]",
    "[object Date]",
    "[object Error]",
    "[object Function]",
    "[object Module]",
    "[object Null]",
    "[object Number]",
    "[object Object]",
    "[object RegExp]",
    "[object String]",
    "[object Undefined]",
    "[Symbol.asyncIterator]",
    "[Symbol.hasInstance]",
    "[Symbol.iterator]",
    "[Symbol.match]",
    "[Symbol.matchAll]",
    "[Symbol.replace]",
    "[Symbol.search]",
    "[Symbol.split]",
    "[Symbol.toPrimitive]",
    "__proto__",
    "AggregateError",
    "allSettled",
    "anonymous",
    "arguments",
    "Array Iterator",
    "ArrayBuffer",
    "AsyncFunction",
    "AsyncGenerator",
    "AsyncGeneratorFunction",
    "asyncIterator",
    "BigInt64Array",
    "BigUint64Array",
    "byteLength",
    "byteOffset",
    "BYTES_PER_ELEMENT",
    "charCodeAt",
    "codePointAt",
    "configurable",
    "construct",
    "constructor",
    "copyWithin",
    "DataView",
    "decodeURI",
    "decodeURIComponent",
    "defineProperties",
    "defineProperty",
    "deleteProperty",
    "description",
    "detached",
    "encodeURI",
    "encodeURIComponent",
    "endsWith",
    "enumerable",
    "EvalError",
    "FinalizationRegistry",
    "findIndex",
    "findLast",
    "findLastIndex",
    "Float32Array",
    "Float64Array",
    "fontcolor",
    "fontsize",
    "fromCharCode",
    "fromCodePoint",
    "fromEntries",
    "fulfilled",
    "function",
    "Function",
    "Generator",
    "GeneratorFunction",
    "get [Symbol.species]",
    "get [Symbol.toStringTag]",
    "get buffer",
    "get byteLength",
    "get byteOffset",
    "get description",
    "get detached",
    "get dotAll",
    "get flags",
    "get global",
    "get hasIndices",
    "get ignoreCase",
    "get length",
    "get maxByteLength",
    "get multiline",
    "get nanosecond",
    "get resizable",
    "get size",
    "get source",
    "get sticky",
    "get unicode",
    "get unicodeSets",
    "getBigInt64",
    "getBigUint64",
    "getFloat32",
    "getFloat64",
    "getFullYear",
    "getHours",
    "getInt16",
    "getInt32",
    "getMilliseconds",
    "getMinutes",
    "getMonth",
    "getOwnPropertyDescriptor",
    "getOwnPropertyDescriptors",
    "getOwnPropertyNames",
    "getOwnPropertySymbols",
    "getPrototypeOf",
    "getSeconds",
    "getTimezoneOffset",
    "getUint16",
    "getUint32",
    "getUint8",
    "getUTCDate",
    "getUTCDay",
    "getUTCFullYear",
    "getUTCHours",
    "getUTCMilliseconds",
    "getUTCMinutes",
    "getUTCMonth",
    "getUTCSeconds",
    "globalThis",
    "hasIndices",
    "hasInstance",
    "hasOwnProperty",
    "ignoreCase",
    "includes",
    "Infinity",
    "Int16Array",
    "Int32Array",
    "Int8Array",
    "isConcatSpreadable",
    "isExtensible",
    "isFinite",
    "isFrozen",
    "isInteger",
    "isPrototypeOf",
    "isSafeInteger",
    "isSealed",
    "isWellFormed",
    "Iterator",
    "iterator",
    "lastIndex",
    "lastIndexOf",
    "localeCompare",
    "Map Iterator",
    "matchAll",
    "MAX_SAFE_INTEGER",
    "MAX_VALUE",
    "maxByteLength",
    "MIN_SAFE_INTEGER",
    "MIN_VALUE",
    "multiline",
    "NEGATIVE_INFINITY",
    "normalize",
    "padStart",
    "parseFloat",
    "parseInt",
    "POSITIVE_INFINITY",
    "preventExtensions",
    "propertyIsEnumerable",
    "prototype",
    "RangeError",
    "reduceRight",
    "ReferenceError",
    "RegExp String Iterator",
    "register",
    "rejected",
    "replaceAll",
    "resizable",
    "revocable",
    "set [Symbol.toStringTag]",
    "Set Iterator",
    "setBigInt64",
    "setBigUint64",
    "setFloat32",
    "setFloat64",
    "setFullYear",
    "setHours",
    "setInt16",
    "setInt32",
    "setMilliseconds",
    "setMinutes",
    "setMonth",
    "setPrototypeOf",
    "setSeconds",
    "setUint16",
    "setUint32",
    "setUint8",
    "setUTCDate",
    "setUTCFullYear",
    "setUTCHours",
    "setUTCMilliseconds",
    "setUTCMinutes",
    "setUTCMonth",
    "setUTCSeconds",
    "startsWith",
    "String Iterator",
    "stringify",
    "subarray",
    "substring",
    "sumPrecise",
    "Symbol()",
    "Symbol.asyncIterator",
    "Symbol.hasInstance",
    "Symbol.isConcatSpreadable",
    "Symbol.iterator",
    "Symbol.match",
    "Symbol.matchAll",
    "Symbol.replace",
    "Symbol.search",
    "Symbol.species",
    "Symbol.split",
    "Symbol.toPrimitive",
    "Symbol.toStringTag",
    "Symbol.unscopables",
    "SyntaxError",
    "toDateString",
    "toExponential",
    "toISOString",
    "toLocaleDateString",
    "toLocaleLowerCase",
    "toLocaleString",
    "toLocaleTimeString",
    "toLocaleUpperCase",
    "toLowerCase",
    "toPrecision",
    "toPrimitive",
    "toReversed",
    "toSorted",
    "toSpliced",
    "toString",
    "toStringTag",
    "toTimeString",
    "toUpperCase",
    "toUTCString",
    "toWellFormed",
    "transfer",
    "transferToFixedLength",
    "trimLeft",
    "trimRight",
    "trimStart",
    "TypedArray",
    "TypeError",
    "Uint16Array",
    "Uint32Array",
    "Uint8Array",
    "Uint8ClampedArray",
    "undefined",
    "unescape",
    "unicodeSets",
    "unregister",
    "unscopables",
    "URIError",
    "withResolvers",
    "writable",
};

// Numbering starts at 1 because raw 0 means "none" in OptionalIndex. These constants are raw
// handles, not positions: BaseIndex::from_raw(1) has position 0, which is this entry, while
// from_position(1) would give handle 2. The asterisks cannot occur in a script identifier, so this
// name, which ECMAScript gives to the binding of an unnamed default export, cannot clash with a
// script's own.
inline constexpr std::uint32_t kStrDefault = 1;
// Handles 2 to 14 are complete results of Object.prototype.toString, brackets included, so one
// handle gives the whole text with no joining. The constant names leave the brackets out:
// kStrObjectArray is "[object Array]".
inline constexpr std::uint32_t kStrObjectArguments = 2;
inline constexpr std::uint32_t kStrObjectArray = 3;
inline constexpr std::uint32_t kStrObjectBoolean = 4;
inline constexpr std::uint32_t kStrObjectDate = 5;
inline constexpr std::uint32_t kStrObjectError = 6;
inline constexpr std::uint32_t kStrObjectFunction = 7;
inline constexpr std::uint32_t kStrObjectModule = 8;
// This is the answer for the value null itself, as kStrObjectUndefined is for undefined; neither
// stands for the plain word. "undefined" alone is kStrUndefined (253).
inline constexpr std::uint32_t kStrObjectNull = 9;
inline constexpr std::uint32_t kStrObjectNumber = 10;
inline constexpr std::uint32_t kStrObjectObject = 11;
inline constexpr std::uint32_t kStrObjectRegExp = 12;
inline constexpr std::uint32_t kStrObjectString = 13;
inline constexpr std::uint32_t kStrObjectUndefined = 14;
// Handles 15 to 23 are the names ECMAScript gives to functions stored under a symbol key: the
// symbol's description in square brackets. Three forms must be kept apart: 17 is
// "[Symbol.iterator]", a function name; 211 is "Symbol.iterator", the symbol's description; 146 is
// "iterator", the property of the Symbol constructor.
inline constexpr std::uint32_t kStrBracketSymbolAsyncIterator = 15;
inline constexpr std::uint32_t kStrBracketSymbolHasInstance = 16;
inline constexpr std::uint32_t kStrBracketSymbolIterator = 17;
inline constexpr std::uint32_t kStrBracketSymbolMatch = 18;
inline constexpr std::uint32_t kStrBracketSymbolMatchAll = 19;
inline constexpr std::uint32_t kStrBracketSymbolReplace = 20;
inline constexpr std::uint32_t kStrBracketSymbolSearch = 21;
inline constexpr std::uint32_t kStrBracketSymbolSplit = 22;
inline constexpr std::uint32_t kStrBracketSymbolToPrimitive = 23;
// The text is "__proto__" with its underscores. An underscore sorts after the square bracket and
// before the lower-case letters, which puts it between the bracketed names and "AggregateError".
inline constexpr std::uint32_t kStrProto = 24;
inline constexpr std::uint32_t kStrAggregateError = 25;
inline constexpr std::uint32_t kStrAllSettled = 26;
// The name ECMAScript gives to functions made by the Function constructor.
inline constexpr std::uint32_t kStrAnonymous = 27;
inline constexpr std::uint32_t kStrArguments = 28;
// The text has a space, as have 150, 170, 177 and 202: these are the Symbol.toStringTag values of
// the built-in iterator prototypes, not names of constructors. The space sorts before letters, so
// this one precedes "ArrayBuffer".
inline constexpr std::uint32_t kStrArrayIterator = 29;
inline constexpr std::uint32_t kStrArrayBuffer = 30;
inline constexpr std::uint32_t kStrAsyncFunction = 31;
inline constexpr std::uint32_t kStrAsyncGenerator = 32;
inline constexpr std::uint32_t kStrAsyncGeneratorFunction = 33;
inline constexpr std::uint32_t kStrAsyncIterator = 34;
inline constexpr std::uint32_t kStrBigInt64Array = 35;
inline constexpr std::uint32_t kStrBigUint64Array = 36;
inline constexpr std::uint32_t kStrByteLength = 37;
inline constexpr std::uint32_t kStrByteOffset = 38;
// Underscores are dropped from the constant's name but not from the text, which is
// "BYTES_PER_ELEMENT". The same holds for MAX_SAFE_INTEGER, MAX_VALUE, MIN_SAFE_INTEGER,
// MIN_VALUE, NEGATIVE_INFINITY and POSITIVE_INFINITY.
inline constexpr std::uint32_t kStrBYTESPERELEMENT = 39;
inline constexpr std::uint32_t kStrCharCodeAt = 40;
inline constexpr std::uint32_t kStrCodePointAt = 41;
inline constexpr std::uint32_t kStrConfigurable = 42;
// "construct" is the Reflect method and proxy trap; the next handle, "constructor", is the
// property on prototypes. The names differ by two letters and the handles by one.
inline constexpr std::uint32_t kStrConstruct = 43;
inline constexpr std::uint32_t kStrConstructor = 44;
inline constexpr std::uint32_t kStrCopyWithin = 45;
inline constexpr std::uint32_t kStrDataView = 46;
inline constexpr std::uint32_t kStrDecodeURI = 47;
inline constexpr std::uint32_t kStrDecodeURIComponent = 48;
// The plural is a method of Object only; the singular that follows is also a Reflect method and a
// proxy trap.
inline constexpr std::uint32_t kStrDefineProperties = 49;
inline constexpr std::uint32_t kStrDefineProperty = 50;
inline constexpr std::uint32_t kStrDeleteProperty = 51;
inline constexpr std::uint32_t kStrDescription = 52;
inline constexpr std::uint32_t kStrDetached = 53;
inline constexpr std::uint32_t kStrEncodeURI = 54;
inline constexpr std::uint32_t kStrEncodeURIComponent = 55;
inline constexpr std::uint32_t kStrEndsWith = 56;
inline constexpr std::uint32_t kStrEnumerable = 57;
inline constexpr std::uint32_t kStrEvalError = 58;
inline constexpr std::uint32_t kStrFinalizationRegistry = 59;
inline constexpr std::uint32_t kStrFindIndex = 60;
inline constexpr std::uint32_t kStrFindLast = 61;
inline constexpr std::uint32_t kStrFindLastIndex = 62;
inline constexpr std::uint32_t kStrFloat32Array = 63;
inline constexpr std::uint32_t kStrFloat64Array = 64;
inline constexpr std::uint32_t kStrFontcolor = 65;
inline constexpr std::uint32_t kStrFontsize = 66;
inline constexpr std::uint32_t kStrFromCharCode = 67;
inline constexpr std::uint32_t kStrFromCodePoint = 68;
inline constexpr std::uint32_t kStrFromEntries = 69;
// Together with "rejected" (172) this is a status text in the results of Promise.allSettled.
inline constexpr std::uint32_t kStrFulfilled = 70;
// The lower-case word, which typeof answers for callable values. A constant's name starts with a
// capital whatever the text does, so two texts that differ only in case need different names: the
// suffix Capital marks "Function" here and "Iterator" at 145.
inline constexpr std::uint32_t kStrFunction = 71;
inline constexpr std::uint32_t kStrFunctionCapital = 72;
inline constexpr std::uint32_t kStrGenerator = 73;
inline constexpr std::uint32_t kStrGeneratorFunction = 74;
// Handles 75 to 96 are the names of getter functions: "get ", then the property key, with a symbol
// key in brackets. The brackets show only in the text, since these constants lack the word Bracket
// that 15 to 23 have. The property key itself is a different string: "byteLength" is 37 and "get
// byteLength" is 78.
inline constexpr std::uint32_t kStrGetSymbolSpecies = 75;
inline constexpr std::uint32_t kStrGetSymbolToStringTag = 76;
inline constexpr std::uint32_t kStrGetBuffer = 77;
inline constexpr std::uint32_t kStrGetByteLength = 78;
inline constexpr std::uint32_t kStrGetByteOffset = 79;
inline constexpr std::uint32_t kStrGetDescription = 80;
inline constexpr std::uint32_t kStrGetDetached = 81;
inline constexpr std::uint32_t kStrGetDotAll = 82;
inline constexpr std::uint32_t kStrGetFlags = 83;
inline constexpr std::uint32_t kStrGetGlobal = 84;
inline constexpr std::uint32_t kStrGetHasIndices = 85;
inline constexpr std::uint32_t kStrGetIgnoreCase = 86;
inline constexpr std::uint32_t kStrGetLength = 87;
inline constexpr std::uint32_t kStrGetMaxByteLength = 88;
inline constexpr std::uint32_t kStrGetMultiline = 89;
inline constexpr std::uint32_t kStrGetNanosecond = 90;
inline constexpr std::uint32_t kStrGetResizable = 91;
// "get size" has exactly 8 bytes, the least the table allows. The key "size" has 4 and so cannot
// have an entry, nor can "buffer", "flags", "length" or "unicode".
inline constexpr std::uint32_t kStrGetSize = 92;
inline constexpr std::uint32_t kStrGetSource = 93;
inline constexpr std::uint32_t kStrGetSticky = 94;
inline constexpr std::uint32_t kStrGetUnicode = 95;
inline constexpr std::uint32_t kStrGetUnicodeSets = 96;
// Handles 97 to 125 mix DataView and Date getters with methods of Object, since only the spelling
// decides the order. A range of handles therefore says nothing about which object a method belongs
// to.
inline constexpr std::uint32_t kStrGetBigInt64 = 97;
inline constexpr std::uint32_t kStrGetBigUint64 = 98;
inline constexpr std::uint32_t kStrGetFloat32 = 99;
inline constexpr std::uint32_t kStrGetFloat64 = 100;
inline constexpr std::uint32_t kStrGetFullYear = 101;
inline constexpr std::uint32_t kStrGetHours = 102;
// "getInt8" has 7 bytes and is too short for the table, while "getUint8" with 8 has handle 117.
// "getDate", "getDay" and "getTime" are left out for the same reason.
inline constexpr std::uint32_t kStrGetInt16 = 103;
inline constexpr std::uint32_t kStrGetInt32 = 104;
inline constexpr std::uint32_t kStrGetMilliseconds = 105;
inline constexpr std::uint32_t kStrGetMinutes = 106;
inline constexpr std::uint32_t kStrGetMonth = 107;
// Singular and plural are neighbours here: 108 takes one key and is also a proxy trap, 109
// describes all own properties and is a method of Object only.
inline constexpr std::uint32_t kStrGetOwnPropertyDescriptor = 108;
inline constexpr std::uint32_t kStrGetOwnPropertyDescriptors = 109;
inline constexpr std::uint32_t kStrGetOwnPropertyNames = 110;
inline constexpr std::uint32_t kStrGetOwnPropertySymbols = 111;
inline constexpr std::uint32_t kStrGetPrototypeOf = 112;
inline constexpr std::uint32_t kStrGetSeconds = 113;
inline constexpr std::uint32_t kStrGetTimezoneOffset = 114;
inline constexpr std::uint32_t kStrGetUint16 = 115;
inline constexpr std::uint32_t kStrGetUint32 = 116;
inline constexpr std::uint32_t kStrGetUint8 = 117;
inline constexpr std::uint32_t kStrGetUTCDate = 118;
inline constexpr std::uint32_t kStrGetUTCDay = 119;
inline constexpr std::uint32_t kStrGetUTCFullYear = 120;
inline constexpr std::uint32_t kStrGetUTCHours = 121;
inline constexpr std::uint32_t kStrGetUTCMilliseconds = 122;
inline constexpr std::uint32_t kStrGetUTCMinutes = 123;
inline constexpr std::uint32_t kStrGetUTCMonth = 124;
inline constexpr std::uint32_t kStrGetUTCSeconds = 125;
inline constexpr std::uint32_t kStrGlobalThis = 126;
inline constexpr std::uint32_t kStrHasIndices = 127;
// The plain name of a well-known symbol, as a property of the Symbol constructor. So are 34, 136,
// 146, 151, 232, 237 and 257; "match", "replace", "search", "species" and "split" are below 8
// bytes.
inline constexpr std::uint32_t kStrHasInstance = 128;
inline constexpr std::uint32_t kStrHasOwnProperty = 129;
inline constexpr std::uint32_t kStrIgnoreCase = 130;
inline constexpr std::uint32_t kStrIncludes = 131;
// Both the name of the global property and the text of the number. The negative number's text,
// "-Infinity", has no entry; NEGATIVE_INFINITY (158) is the name of a property of Number.
inline constexpr std::uint32_t kStrInfinity = 132;
// Digits sort as text, so the order is 16, 32, 8 and not by width. Int8Array comes last at 135,
// and the unsigned names at 249 to 251 and 115 to 117 follow the same order; a handle cannot be
// computed by counting up from the smallest width.
inline constexpr std::uint32_t kStrInt16Array = 133;
inline constexpr std::uint32_t kStrInt32Array = 134;
inline constexpr std::uint32_t kStrInt8Array = 135;
inline constexpr std::uint32_t kStrIsConcatSpreadable = 136;
inline constexpr std::uint32_t kStrIsExtensible = 137;
inline constexpr std::uint32_t kStrIsFinite = 138;
inline constexpr std::uint32_t kStrIsFrozen = 139;
inline constexpr std::uint32_t kStrIsInteger = 140;
inline constexpr std::uint32_t kStrIsPrototypeOf = 141;
inline constexpr std::uint32_t kStrIsSafeInteger = 142;
inline constexpr std::uint32_t kStrIsSealed = 143;
inline constexpr std::uint32_t kStrIsWellFormed = 144;
// The capitalised form comes first here (145, then 146), the reverse of "function" (71) and
// "Function" (72). Case does not decide the order, so the two pairs cannot be handled by one rule.
inline constexpr std::uint32_t kStrIteratorCapital = 145;
inline constexpr std::uint32_t kStrIterator = 146;
inline constexpr std::uint32_t kStrLastIndex = 147;
inline constexpr std::uint32_t kStrLastIndexOf = 148;
inline constexpr std::uint32_t kStrLocaleCompare = 149;
inline constexpr std::uint32_t kStrMapIterator = 150;
inline constexpr std::uint32_t kStrMatchAll = 151;
inline constexpr std::uint32_t kStrMAXSAFEINTEGER = 152;
inline constexpr std::uint32_t kStrMAXVALUE = 153;
// Camel case among the upper-case names: the underscore in "MAX_VALUE" sorts before the "b" of
// "maxByteLength", so this follows 153.
inline constexpr std::uint32_t kStrMaxByteLength = 154;
inline constexpr std::uint32_t kStrMINSAFEINTEGER = 155;
inline constexpr std::uint32_t kStrMINVALUE = 156;
inline constexpr std::uint32_t kStrMultiline = 157;
inline constexpr std::uint32_t kStrNEGATIVEINFINITY = 158;
inline constexpr std::uint32_t kStrNormalize = 159;
inline constexpr std::uint32_t kStrPadStart = 160;
inline constexpr std::uint32_t kStrParseFloat = 161;
inline constexpr std::uint32_t kStrParseInt = 162;
inline constexpr std::uint32_t kStrPOSITIVEINFINITY = 163;
inline constexpr std::uint32_t kStrPreventExtensions = 164;
inline constexpr std::uint32_t kStrPropertyIsEnumerable = 165;
inline constexpr std::uint32_t kStrPrototype = 166;
inline constexpr std::uint32_t kStrRangeError = 167;
inline constexpr std::uint32_t kStrReduceRight = 168;
inline constexpr std::uint32_t kStrReferenceError = 169;
inline constexpr std::uint32_t kStrRegExpStringIterator = 170;
inline constexpr std::uint32_t kStrRegister = 171;
inline constexpr std::uint32_t kStrRejected = 172;
inline constexpr std::uint32_t kStrReplaceAll = 173;
inline constexpr std::uint32_t kStrResizable = 174;
inline constexpr std::uint32_t kStrRevocable = 175;
// The names starting with kStrSet have three meanings. This is the table's one setter name, "set
// [Symbol.toStringTag]"; 177 is the tag of iterators over a Set; from 178 on, set is the verb in
// method names.
inline constexpr std::uint32_t kStrSetSymbolToStringTag = 176;
inline constexpr std::uint32_t kStrSetIterator = 177;
// No fixed distance leads from a getter to its setter. "getBigInt64" is 97 and this is 178, 81
// apart, but "getUint16" (115) and "setUint16" (191) are 76 apart, because entries such as
// "getTimezoneOffset" have no counterpart between them.
inline constexpr std::uint32_t kStrSetBigInt64 = 178;
inline constexpr std::uint32_t kStrSetBigUint64 = 179;
inline constexpr std::uint32_t kStrSetFloat32 = 180;
inline constexpr std::uint32_t kStrSetFloat64 = 181;
inline constexpr std::uint32_t kStrSetFullYear = 182;
inline constexpr std::uint32_t kStrSetHours = 183;
inline constexpr std::uint32_t kStrSetInt16 = 184;
inline constexpr std::uint32_t kStrSetInt32 = 185;
inline constexpr std::uint32_t kStrSetMilliseconds = 186;
inline constexpr std::uint32_t kStrSetMinutes = 187;
inline constexpr std::uint32_t kStrSetMonth = 188;
inline constexpr std::uint32_t kStrSetPrototypeOf = 189;
inline constexpr std::uint32_t kStrSetSeconds = 190;
inline constexpr std::uint32_t kStrSetUint16 = 191;
inline constexpr std::uint32_t kStrSetUint32 = 192;
inline constexpr std::uint32_t kStrSetUint8 = 193;
inline constexpr std::uint32_t kStrSetUTCDate = 194;
inline constexpr std::uint32_t kStrSetUTCFullYear = 195;
inline constexpr std::uint32_t kStrSetUTCHours = 196;
inline constexpr std::uint32_t kStrSetUTCMilliseconds = 197;
inline constexpr std::uint32_t kStrSetUTCMinutes = 198;
inline constexpr std::uint32_t kStrSetUTCMonth = 199;
inline constexpr std::uint32_t kStrSetUTCSeconds = 200;
inline constexpr std::uint32_t kStrStartsWith = 201;
inline constexpr std::uint32_t kStrStringIterator = 202;
inline constexpr std::uint32_t kStrStringify = 203;
inline constexpr std::uint32_t kStrSubarray = 204;
inline constexpr std::uint32_t kStrSubstring = 205;
inline constexpr std::uint32_t kStrSumPrecise = 206;
// The text of a symbol that has no description. The parentheses sort before the dot, so it stands
// ahead of the descriptions that follow.
inline constexpr std::uint32_t kStrSymbolParens = 207;
// Handles 208 to 220 are the descriptions of the thirteen well-known symbols, without brackets.
// Using one of these as a function's name would lose the brackets that 15 to 23 carry.
inline constexpr std::uint32_t kStrSymbolAsyncIterator = 208;
inline constexpr std::uint32_t kStrSymbolHasInstance = 209;
inline constexpr std::uint32_t kStrSymbolIsConcatSpreadable = 210;
inline constexpr std::uint32_t kStrSymbolIterator = 211;
inline constexpr std::uint32_t kStrSymbolMatch = 212;
inline constexpr std::uint32_t kStrSymbolMatchAll = 213;
inline constexpr std::uint32_t kStrSymbolReplace = 214;
inline constexpr std::uint32_t kStrSymbolSearch = 215;
inline constexpr std::uint32_t kStrSymbolSpecies = 216;
inline constexpr std::uint32_t kStrSymbolSplit = 217;
inline constexpr std::uint32_t kStrSymbolToPrimitive = 218;
inline constexpr std::uint32_t kStrSymbolToStringTag = 219;
inline constexpr std::uint32_t kStrSymbolUnscopables = 220;
inline constexpr std::uint32_t kStrSyntaxError = 221;
inline constexpr std::uint32_t kStrToDateString = 222;
inline constexpr std::uint32_t kStrToExponential = 223;
inline constexpr std::uint32_t kStrToISOString = 224;
inline constexpr std::uint32_t kStrToLocaleDateString = 225;
inline constexpr std::uint32_t kStrToLocaleLowerCase = 226;
inline constexpr std::uint32_t kStrToLocaleString = 227;
inline constexpr std::uint32_t kStrToLocaleTimeString = 228;
inline constexpr std::uint32_t kStrToLocaleUpperCase = 229;
inline constexpr std::uint32_t kStrToLowerCase = 230;
inline constexpr std::uint32_t kStrToPrecision = 231;
inline constexpr std::uint32_t kStrToPrimitive = 232;
inline constexpr std::uint32_t kStrToReversed = 233;
inline constexpr std::uint32_t kStrToSorted = 234;
inline constexpr std::uint32_t kStrToSpliced = 235;
// A prefix of the next entry: "toString" is the method, while "toStringTag" (237) names the
// symbol's property on the Symbol constructor.
inline constexpr std::uint32_t kStrToString = 236;
inline constexpr std::uint32_t kStrToStringTag = 237;
inline constexpr std::uint32_t kStrToTimeString = 238;
inline constexpr std::uint32_t kStrToUpperCase = 239;
inline constexpr std::uint32_t kStrToUTCString = 240;
inline constexpr std::uint32_t kStrToWellFormed = 241;
inline constexpr std::uint32_t kStrTransfer = 242;
inline constexpr std::uint32_t kStrTransferToFixedLength = 243;
// In ECMAScript "trimLeft" and "trimRight" are older property names for the functions "trimStart"
// and "trimEnd". Only "trimStart" is listed with them, because "trimEnd" has 7 bytes.
inline constexpr std::uint32_t kStrTrimLeft = 244;
inline constexpr std::uint32_t kStrTrimRight = 245;
inline constexpr std::uint32_t kStrTrimStart = 246;
// The shared parent constructor of the typed arrays; ECMAScript does not make it a global, unlike
// the concrete types at 249 to 252.
inline constexpr std::uint32_t kStrTypedArray = 247;
inline constexpr std::uint32_t kStrTypeError = 248;
inline constexpr std::uint32_t kStrUint16Array = 249;
inline constexpr std::uint32_t kStrUint32Array = 250;
inline constexpr std::uint32_t kStrUint8Array = 251;
inline constexpr std::uint32_t kStrUint8ClampedArray = 252;
// Serves as the name of the global property, as the answer of typeof and as the text of the value.
// "null", at 4 bytes, has no such entry.
inline constexpr std::uint32_t kStrUndefined = 253;
inline constexpr std::uint32_t kStrUnescape = 254;
inline constexpr std::uint32_t kStrUnicodeSets = 255;
inline constexpr std::uint32_t kStrUnregister = 256;
inline constexpr std::uint32_t kStrUnscopables = 257;
inline constexpr std::uint32_t kStrURIError = 258;
inline constexpr std::uint32_t kStrWithResolvers = 259;
// The last handle equals the array's extent, 260, and refers to index 259. Adding an entry means
// changing the extent and the handles after the new one together.
inline constexpr std::uint32_t kStrWritable = 260;

// Counts bytes without the terminator and runs at compile time in the assertion below. The limit
// of 8 is one more than the 7 bytes an inline small-string payload holds, so no entry here would
// fit that form. An entry left out of the list has size 0 and fails as well.
constexpr bool builtin_strings_all_long() {
  for (std::string_view s : kBuiltinStrings) {
    if (s.size() < 8) return false;
  }
  return true;
}
static_assert(builtin_strings_all_long(), "every predefined heap string has 8 bytes or more");
// Pins three handles from the later part of the list, so a renumbering that moves one of them
// stops the build until this line is changed too. It compares numbers only; that 253 is
// "undefined" follows from entry 252 of the array.
static_assert(kStrUndefined == 253 && kStrToString == 236 && kStrSymbolParens == 207);

}  // namespace kelvo
