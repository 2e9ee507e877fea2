export let later = 1;
export const c = 2;
let zero = 'zero';
export {zero as '0'};
export function f() {}
