let undefined;
