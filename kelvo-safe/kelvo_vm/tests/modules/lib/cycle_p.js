import {q} from './cycle_q.js';
export const p = 'p';
export function readQ() { return q; }
