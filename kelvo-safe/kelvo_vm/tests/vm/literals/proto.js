// expect: Return: "true,true,5,true"
// __proto__: sets an object or null prototype and ignores anything else;
// the computed form is an ordinary property.
var p = {m: 5};
var a = {__proto__: 5};
var b = {__proto__: null};
var c = {__proto__: p};
var d = {["__proto__"]: p};
return (a.toString === ({}).toString) + "," + (b.toString === undefined) + "," + c.m + "," +
    (d.m === undefined && d.__proto__ === p);
