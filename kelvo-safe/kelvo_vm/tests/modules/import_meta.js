print(typeof import.meta);
print(Object.getPrototypeOf(import.meta) === null);
import.meta.seen = 1;
import {meta} from './lib/meta.js';
print(meta !== import.meta && import.meta.seen === 1 && meta.seen === undefined);
