var e = 1; e += 2; typeof e; delete e.x; void 0, e;
