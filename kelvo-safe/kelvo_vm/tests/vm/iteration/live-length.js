// expect: Return: "1 2 3 4 5 | 1 2 | 6 4 6 undefined"
// oracle: node
// An array that grows during for-of yields the new elements; one that
// shrinks ends early; spreading and destructuring read the live length.
function list(...r) { return r; }
let log = '';
const grows = list(1, 2);
for (const x of grows) { log = log + x + ' '; if (x < 4) grows[grows.length] = x + 2; }
log = log + '| ';
const shrinks = list(1, 2, 3, 4);
for (const x of shrinks) { log = log + x + ' '; shrinks.length = 2; }
log = log + '| ';
function count(...r) { return r.length; }
const big = list(1, 2, 3);
big[5] = 6;
log = log + count(...big) + ' ';
const [p, q, ...rest] = big;
log = log + rest.length + ' ' + rest[3] + ' ' + rest[2];
return log;
