print('ran');
function f() { return /(?<a>x)(?<a>y)/; }
