import {a} from './a.js';
export const b = 'b';
print('b runs first');
