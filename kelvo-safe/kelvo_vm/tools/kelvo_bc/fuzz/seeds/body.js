var f, s; f(1, import(s, x)); let x; label: while (f) { if (s) break label; else continue; }
