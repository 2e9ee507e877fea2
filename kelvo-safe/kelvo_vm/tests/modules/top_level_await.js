await 0; print('after')
