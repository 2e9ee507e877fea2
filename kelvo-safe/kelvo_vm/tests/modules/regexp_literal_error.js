print('ran');
export function f() { return /a{2,1}/; }
