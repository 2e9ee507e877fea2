import {b} from './b.js';
export const a = 'a';
print('a runs, b is ' + b);
