print(new Date(0).toTimeString() + ' ' + new Date(0).getTimezoneOffset());
