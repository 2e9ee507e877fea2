"use strict"; let {a, b: [c = 1] = []} = f; return new.target ?? a?.b?.(c);
