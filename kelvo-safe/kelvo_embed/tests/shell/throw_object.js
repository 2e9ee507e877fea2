print('before');
throw {name: 'N'};
