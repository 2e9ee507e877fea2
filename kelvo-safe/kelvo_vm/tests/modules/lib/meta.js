export const meta = import.meta;
print(meta === import.meta);
