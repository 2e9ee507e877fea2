print(1, "a", true);
print();
print(undefined, null, Symbol('s'), [1, 2]);
