// The shell's start and end alone, subtracted from the other runs.
print(0);
