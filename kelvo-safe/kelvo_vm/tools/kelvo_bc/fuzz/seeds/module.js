export default function () {}
export var a = 1, [b, ...c] = [a];
export let d = import.meta;
export { a as e };
