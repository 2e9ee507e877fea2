// expect: Return: undefined
function t() { "use strict"; return this; }
return t();
