export const c = 'c';
export let l = 'l0';
export function bump() { l = 'l1'; }
export default 'd';
