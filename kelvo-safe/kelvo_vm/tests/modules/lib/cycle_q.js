import {readQ} from './cycle_p.js';
export const q = 'q';
// p's function runs before p's body: its import of q must read q's binding.
print('q sees ' + readQ());
