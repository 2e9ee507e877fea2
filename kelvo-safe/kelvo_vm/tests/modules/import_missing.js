import('./missing.js'); print('ok')
