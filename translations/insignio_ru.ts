<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>CLogoDlg</name>
    <message>
        <source>&amp;About</source>
        <translation>О &amp;программе</translation>
    </message>
    <message>
        <source>Default DB</source>
        <translation>База каналов</translation>
    </message>
</context>
<context>
    <name>CLogoPreviewPanel</name>
    <message>
        <source>Default DB</source>
        <translation>База каналов</translation>
    </message>
    <message numerus="yes">
        <source>%n попыток</source>
        <translation>
            <numerusform>%n попытка</numerusform>
            <numerusform>%n попытки</numerusform>
            <numerusform>%n попыток</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Insignio version 061010 RUS</source>
        <translation>Insignio, версия 061010 RUS</translation>
    </message>
    <message>
        <source>Made and translated by the Insignio developers</source>
        <translation>Сделано и переведено разработчиками Insignio</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>the original image is kept as %1</source>
        <translation>Исходный образ сохранён как %1</translation>
    </message>
    <message>
        <source>Binary file is empty</source>
        <translation>Бинарный файл не выбран</translation>
    </message>
    <message>
        <source>can't recognize binary file</source>
        <translation>Бинарный файл не распознан</translation>
    </message>
    <message>
        <source>can't seek boot logo address</source>
        <translation>В образе нет эмблемы ЗАГРУЗКИ</translation>
    </message>
    <message>
        <source>can't seek menu logo address</source>
        <translation>В образе нет эмблемы МЕНЮ</translation>
    </message>
    <message>
        <source>can't seek radio logo address</source>
        <translation>В образе нет эмблемы РАДИО</translation>
    </message>
    <message>
        <source>Convert boot logo fail</source>
        <translation>Не удалось преобразовать эмблему ЗАГРУЗКИ</translation>
    </message>
    <message>
        <source>Convert menu logo fail</source>
        <translation>Не удалось преобразовать эмблему МЕНЮ</translation>
    </message>
    <message>
        <source>Convert radio logo fail</source>
        <translation>Не удалось преобразовать эмблему РАДИО</translation>
    </message>
    <message>
        <source>Update boot logo fail</source>
        <translation>Не удалось обновить эмблему ЗАГРУЗКИ</translation>
    </message>
    <message>
        <source>Update menu logo fail</source>
        <translation>Не удалось обновить эмблему МЕНЮ</translation>
    </message>
    <message>
        <source>Update radio logo fail</source>
        <translation>Не удалось обновить эмблему РАДИО</translation>
    </message>
    <message>
        <source>Update block data fail</source>
        <translation>Не удалось обновить данные блока</translation>
    </message>
    <message>
        <source>Update default language fail</source>
        <translation>Не удалось обновить язык по умолчанию</translation>
    </message>
    <message>
        <source>Update default database fail</source>
        <translation>Не удалось обновить базу каналов по умолчанию</translation>
    </message>
    <message>
        <source>can't write binary file</source>
        <translation>Не удалось записать бинарный файл</translation>
    </message>
    <message>
        <source>can't keep a copy of the original image</source>
        <translation>Не удалось сохранить копию исходного образа</translation>
    </message>
    <message>
        <source>the copy did not read back as the original: %1</source>
        <translation>копия не читается так же, как исходный образ: %1</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Нет места на устройстве</translation>
    </message>
    <message>
        <source>Update version fail</source>
        <translation>Не удалось записать версию</translation>
    </message>
    <message>
        <source>%1 is being updated by another program</source>
        <translation>%1 сейчас обновляет другая программа</translation>
    </message>
    <message>
        <source>%1 was changed by another program during the update</source>
        <translation>%1 изменила другая программа во время обновления</translation>
    </message>
    <message>
        <source>Width: %1, Height: %2</source>
        <translation>Ширина: %1, высота: %2</translation>
    </message>
    <message>
        <source>Error: bitmap size error!</source>
        <translation>Ошибка: размер картинки не подходит!</translation>
    </message>
    <message>
        <source>size is too big</source>
        <translation>Слишком большой размер</translation>
    </message>
    <message>
        <source>not a firmware image (no chunk chain at offset %1)</source>
        <translation>это не образ прошивки (по смещению %1 нет цепочки блоков)</translation>
    </message>
    <message>
        <source>not a firmware image (longer than %1 GiB)</source>
        <translation>это не образ прошивки (длиннее %1 ГиБ)</translation>
    </message>
    <message>
        <source>not a firmware image (chunk %1 at offset %2: the chain runs past the end of the file)</source>
        <translation>это не образ прошивки (блок %1 по смещению %2: цепочка выходит за конец файла)</translation>
    </message>
    <message>
        <source>not a firmware image (chunk %1 at offset %2: its header cannot be read)</source>
        <translation>это не образ прошивки (блок %1 по смещению %2: его заголовок не читается)</translation>
    </message>
    <message>
        <source>not a firmware image (chunk %1 at offset %2: not a chunk kind)</source>
        <translation>это не образ прошивки (блок %1 по смещению %2: неизвестный вид блока)</translation>
    </message>
    <message>
        <source>not a firmware image (chunk %1 at offset %2: its room is larger than %3 MiB)</source>
        <translation>это не образ прошивки (блок %1 по смещению %2: его место больше %3 МиБ)</translation>
    </message>
    <message>
        <source>not a firmware image (chunk %1 at offset %2: its data length does not fit its room)</source>
        <translation>это не образ прошивки (блок %1 по смещению %2: длина данных больше его места)</translation>
    </message>
    <message>
        <source>not a firmware image (chunk %1 at offset %2: wrong CRC)</source>
        <translation>это не образ прошивки (блок %1 по смещению %2: неверная контрольная сумма)</translation>
    </message>
    <message>
        <source>not a valid firmware image (its chunk chain is broken or a CRC is wrong)</source>
        <translation>это не образ прошивки (цепочка блоков нарушена или неверна контрольная сумма)</translation>
    </message>
    <message>
        <source>%1 x %2 is not a logo's size (%3 x %4 or %5 x %6; --fit takes other sizes)</source>
        <translation>%1 x %2 — не размер эмблемы (%3 x %4 или %5 x %6)</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Нет такого файла или каталога</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Отказано в доступе</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>это не обычный файл</translation>
    </message>
    <message>
        <source>changed while it was read</source>
        <translation>файл изменился, пока читался</translation>
    </message>
    <message>
        <source>its chunk has no room for a stream</source>
        <translation>в его блоке нет места для потока</translation>
    </message>
    <message>
        <source>the file became shorter while it was read</source>
        <translation>файл стал короче, пока читался</translation>
    </message>
    <message>
        <source>the stream is not a valid MPEG video stream</source>
        <translation>поток не является видеопотоком MPEG</translation>
    </message>
    <message>
        <source>the stream has no sequence header</source>
        <translation>у потока нет заголовка последовательности</translation>
    </message>
    <message>
        <source>the stream ends before its first picture is complete</source>
        <translation>поток кончается раньше, чем его первая картинка</translation>
    </message>
    <message>
        <source>the stream is damaged: the video decoder stopped on it</source>
        <translation>поток повреждён: видеодекодер остановился на нём</translation>
    </message>
    <message>
        <source>the stream is incomplete: it does not end with a sequence end code</source>
        <translation>поток неполон: он не кончается кодом конца последовательности</translation>
    </message>
    <message>
        <source>not a picture in a format the program reads (%1)</source>
        <translation>это не картинка ни одного из форматов, которые читает программа (%1)</translation>
    </message>
    <message>
        <source>picture of %1 x %2 pixels is too large (at most %3 pixels)</source>
        <translation>картинка %1 x %2 пикселей слишком велика (не более %3 пикселей)</translation>
    </message>
    <message>
        <source>bitmap of %1 x %2 pixels is too large (at most %3 pixels)</source>
        <translation>картинка BMP %1 x %2 пикселей слишком велика (не более %3 пикселей)</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>не хватает памяти</translation>
    </message>
    <message>
        <source>not a bitmap file</source>
        <translation>это не файл BMP</translation>
    </message>
    <message>
        <source>bitmap file is truncated</source>
        <translation>файл BMP обрезан</translation>
    </message>
    <message>
        <source>bitmap size %1 x %2 is not valid</source>
        <translation>недопустимый размер картинки BMP: %1 x %2</translation>
    </message>
    <message>
        <source>bitmap info header of %1 bytes is not supported</source>
        <translation>заголовок BMP длиной %1 байт не поддерживается</translation>
    </message>
    <message>
        <source>%1-bit bitmaps are not supported</source>
        <translation>картинки BMP по %1 бит на пиксель не поддерживаются</translation>
    </message>
    <message>
        <source>bitmap palette lies outside the file</source>
        <translation>палитра BMP выходит за пределы файла</translation>
    </message>
    <message>
        <source>bitmap bit-field masks are not contiguous</source>
        <translation>битовые маски цветов BMP не сплошные</translation>
    </message>
    <message>
        <source>bitmap runs end before their end-of-bitmap code (data cut short)</source>
        <translation>сжатые данные BMP кончаются раньше кода конца картинки (данные обрезаны)</translation>
    </message>
    <message>
        <source>not a PNG file</source>
        <translation>это не файл PNG</translation>
    </message>
    <message>
        <source>damaged PNG file (%1)</source>
        <translation>файл PNG повреждён</translation>
    </message>
    <message>
        <source>not enough memory to decode the picture</source>
        <translation>не хватает памяти, чтобы прочесть картинку</translation>
    </message>
    <message>
        <source>not a JPEG file</source>
        <translation>это не файл JPEG</translation>
    </message>
    <message>
        <source>damaged JPEG file (it ends before the picture does)</source>
        <translation>файл JPEG повреждён (он кончается раньше картинки)</translation>
    </message>
    <message>
        <source>damaged JPEG file (%1)</source>
        <translation>файл JPEG повреждён</translation>
    </message>
    <message>
        <source>not a GIF file</source>
        <translation>это не файл GIF</translation>
    </message>
    <message>
        <source>damaged GIF file (%1)</source>
        <translation>файл GIF повреждён</translation>
    </message>
    <message>
        <source>GIF file has no colour table</source>
        <translation>в файле GIF нет таблицы цветов</translation>
    </message>
    <message>
        <source>GIF file holds no picture</source>
        <translation>в файле GIF нет картинки</translation>
    </message>
    <message>
        <source>GIF frame of %1 x %2 pixels is not valid</source>
        <translation>недопустимый кадр GIF размером %1 x %2 пикселей</translation>
    </message>
    <message>
        <source>not a TIFF file</source>
        <translation>это не файл TIFF</translation>
    </message>
    <message>
        <source>damaged TIFF file (%1)</source>
        <translation>файл TIFF повреждён</translation>
    </message>
    <message>
        <source>TIFF picture cannot be read as colours (%1)</source>
        <translation>цвета картинки TIFF прочитать не удаётся</translation>
    </message>
    <message>
        <source>%1-bit CMYK TIFF pictures are not supported</source>
        <translation>картинки TIFF в CMYK по %1 бит на отсчёт не поддерживаются</translation>
    </message>
    <message>
        <source>not a WebP file</source>
        <translation>это не файл WebP</translation>
    </message>
    <message>
        <source>damaged WebP file (%1)</source>
        <translation>файл WebP повреждён</translation>
    </message>
    <message>
        <source>animated WebP pictures are not supported</source>
        <translation>анимированные картинки WebP не поддерживаются</translation>
    </message>
    <message>
        <source>not an MPEG video stream (%1)</source>
        <translation>это не видеопоток MPEG (%1)</translation>
    </message>
    <message>
        <source>it does not begin with a sequence header</source>
        <translation>он не начинается с заголовка последовательности</translation>
    </message>
    <message>
        <source>its sequence header is cut short</source>
        <translation>его заголовок последовательности обрезан</translation>
    </message>
    <message>
        <source>an extension is cut short</source>
        <translation>его расширение обрезано</translation>
    </message>
    <message>
        <source>a picture header is cut short</source>
        <translation>заголовок картинки обрезан</translation>
    </message>
    <message>
        <source>not a whole MPEG video stream (%1)</source>
        <translation>видеопоток MPEG неполон (%1)</translation>
    </message>
    <message>
        <source>it does not end with a sequence end code</source>
        <translation>он не кончается кодом конца последовательности</translation>
    </message>
    <message>
        <source>it does not end with a sequence end code, and with one it does not decode: %1</source>
        <translation>он не кончается кодом конца последовательности, а с этим кодом не декодируется: %1</translation>
    </message>
    <message>
        <source>MPEG-1 stream; a logo must be MPEG-2</source>
        <translation>поток MPEG-1, а эмблема должна быть MPEG-2</translation>
    </message>
    <message>
        <source>%1 x %2; a logo must be %3 x %4 or %5 x %6</source>
        <translation>%1 x %2, а эмблема должна быть %3 x %4 или %5 x %6</translation>
    </message>
    <message>
        <source>%1:%2:%3 chroma; a logo must be %4:%5:%6</source>
        <translation>цветность %1:%2:%3, а эмблема должна быть %4:%5:%6</translation>
    </message>
    <message>
        <source>no picture; a logo must be one intra picture</source>
        <translation>в потоке нет картинки, а эмблема должна быть одной независимо кодированной картинкой</translation>
    </message>
    <message>
        <source>%1 pictures; a logo must be one intra picture</source>
        <translation>картинок в потоке: %1, а эмблема должна быть одной независимо кодированной картинкой</translation>
    </message>
    <message>
        <source>a predicted (P) picture; a logo must be one intra picture</source>
        <translation>картинка с предсказанием, а эмблема должна быть одной независимо кодированной картинкой</translation>
    </message>
    <message>
        <source>a bidirectionally predicted (B) picture; a logo must be one intra picture</source>
        <translation>картинка с двунаправленным предсказанием, а эмблема должна быть одной независимо кодированной картинкой</translation>
    </message>
    <message>
        <source>%1 bytes do not fit the chunk's room of %2 bytes</source>
        <translation>%1 байт не помещаются в место блока, %2 байт</translation>
    </message>
    <message>
        <source>%1 has no boot logo chunk</source>
        <translation>в образе %1 нет блока эмблемы ЗАГРУЗКИ</translation>
    </message>
    <message>
        <source>%1 has no menu logo chunk</source>
        <translation>в образе %1 нет блока эмблемы МЕНЮ</translation>
    </message>
    <message>
        <source>%1 has no radio logo chunk</source>
        <translation>в образе %1 нет блока эмблемы РАДИО</translation>
    </message>
    <message>
        <source>%1 has no block data chunk</source>
        <translation>в образе %1 нет блока данных блока</translation>
    </message>
    <message>
        <source>%1 has no default language chunk</source>
        <translation>в образе %1 нет блока языка по умолчанию</translation>
    </message>
    <message>
        <source>%1 has no default database chunk</source>
        <translation>в образе %1 нет блока базы каналов</translation>
    </message>
    <message>
        <source>JPEG-compressed bitmaps are not supported</source>
        <translation>сжатые в JPEG картинки BMP не поддерживаются</translation>
    </message>
    <message>
        <source>PNG-compressed bitmaps are not supported</source>
        <translation>сжатые в PNG картинки BMP не поддерживаются</translation>
    </message>
    <message>
        <source>compression type %1 bitmaps are not supported</source>
        <translation>картинки BMP со сжатием вида %1 не поддерживаются</translation>
    </message>
    <message>
        <source>RLE%1-compressed bitmaps of %2 bits per pixel are not valid</source>
        <translation>сжатые RLE%1 картинки BMP по %2 бит на пиксель недопустимы</translation>
    </message>
    <message>
        <source>RLE%1-compressed bitmaps stored top-down are not valid</source>
        <translation>сжатые RLE%1 картинки BMP, записанные сверху вниз, недопустимы</translation>
    </message>
    <message>
        <source>%1-bit bitmaps with bit-field masks are not valid</source>
        <translation>картинки BMP по %1 бит на пиксель с битовыми масками недопустимы</translation>
    </message>
    <message>
        <source>bitmap pixel data offset %1 points into its header or palette</source>
        <translation>смещение пикселей BMP %1 указывает внутрь заголовка или палитры</translation>
    </message>
    <message>
        <source>bitmap pixel data offset %1 lies outside the file (%2 bytes)</source>
        <translation>смещение пикселей BMP %1 выходит за пределы файла (%2 байт)</translation>
    </message>
    <message>
        <source>bitmap run goes past the last row</source>
        <translation>серия пикселей BMP выходит за последнюю строку</translation>
    </message>
    <message>
        <source>bitmap absolute run goes past the last row</source>
        <translation>несжатая серия пикселей BMP выходит за последнюю строку</translation>
    </message>
    <message>
        <source>bitmap run of %1 pixels at column %2 of row %3 goes past the row (%4 pixels wide, %5 with its padding)</source>
        <translation>серия BMP из %1 пикселей в столбце %2 строки %3 выходит за строку (ширина %4 пикселей, с выравниванием %5)</translation>
    </message>
    <message>
        <source>bitmap absolute run of %1 pixels at column %2 of row %3 goes past the row (%4 pixels wide, %5 with its padding)</source>
        <translation>несжатая серия BMP из %1 пикселей в столбце %2 строки %3 выходит за строку (ширина %4 пикселей, с выравниванием %5)</translation>
    </message>
    <message>
        <source>bitmap runs end inside an absolute run (data cut short)</source>
        <translation>сжатые данные BMP кончаются внутри несжатой серии (данные обрезаны)</translation>
    </message>
    <message>
        <source>bitmap end-of-line code goes past the last row</source>
        <translation>код конца строки BMP выходит за последнюю строку</translation>
    </message>
    <message>
        <source>bitmap runs end inside a delta code (data cut short)</source>
        <translation>сжатые данные BMP кончаются внутри кода сдвига (данные обрезаны)</translation>
    </message>
    <message>
        <source>bitmap delta of %1 columns and %2 rows from column %3 of row %4 goes past the picture (%5 x %6)</source>
        <translation>сдвиг BMP на %1 столбцов и %2 строк от столбца %3 строки %4 выходит за картинку (%5 x %6)</translation>
    </message>
    <message>
        <source>bitmap delta of %1 columns and %2 rows from the end of the last row goes past the picture (%3 x %4)</source>
        <translation>сдвиг BMP на %1 столбцов и %2 строк от конца последней строки выходит за картинку (%3 x %4)</translation>
    </message>
    <message>
        <source>cannot encode PNG picture (%1)</source>
        <translation>не удаётся записать картинку PNG</translation>
    </message>
    <message>
        <source>progressive picture of %1 x %2 pixels is too large (it is decoded whole: %3 bytes, at most %4)</source>
        <translation>прогрессивная картинка %1 x %2 пикселей слишком велика (она декодируется целиком: %3 байт, не более %4)</translation>
    </message>
    <message>
        <source>reserved chroma format %1 chroma; a logo must be %2:%3:%4</source>
        <translation>зарезервированный формат цветности %1, а эмблема должна быть %2:%3:%4</translation>
    </message>
    <message>
        <source>a DC-only (D) picture; a logo must be one intra picture</source>
        <translation>картинка только из постоянных составляющих, а эмблема должна быть одной независимо кодированной картинкой</translation>
    </message>
    <message>
        <source>a picture of coding type %1; a logo must be one intra picture</source>
        <translation>картинка вида кодирования %1, а эмблема должна быть одной независимо кодированной картинкой</translation>
    </message>
    <message>
        <source>the video decoder could not be started</source>
        <translation>видеодекодер не удалось запустить</translation>
    </message>
    <message>
        <source>the video decoder could not be set up</source>
        <translation>видеодекодер не удалось настроить</translation>
    </message>
    <message>
        <source>the picture size changes before the first picture is complete</source>
        <translation>размер картинки меняется раньше, чем кончается первая картинка</translation>
    </message>
    <message>
        <source>the picture size %1 x %2 is not supported</source>
        <translation>размер картинки %1 x %2 не поддерживается</translation>
    </message>
    <message>
        <source>only %1:%2:%3 pictures are supported</source>
        <translation>поддерживаются только картинки %1:%2:%3</translation>
    </message>
    <message>
        <source>the first picture is not intra coded</source>
        <translation>первая картинка не является независимо кодированной</translation>
    </message>
    <message>
        <source>the slice check is not installed (%1)</source>
        <translation>программа проверки слайсов не установлена</translation>
    </message>
    <message>
        <source>the stream is damaged inside its picture (%1)</source>
        <translation>поток повреждён внутри картинки</translation>
    </message>
    <message>
        <source>the slice check could not be started: %1</source>
        <translation>проверку слайсов не удалось запустить: %1</translation>
    </message>
    <message>
        <source>the slice check did not finish within %1 seconds</source>
        <translation>проверка слайсов не закончилась за %1 с</translation>
    </message>
    <message>
        <source>the video decoder could not be started: %1</source>
        <translation>видеодекодер не удалось запустить: %1</translation>
    </message>
    <message>
        <source>the video decoder did not finish within %1 seconds</source>
        <translation>видеодекодер не закончил работу за %1 с</translation>
    </message>
    <message>
        <source>the boot chunk's room of %1 bytes cannot hold its %2-byte header</source>
        <translation>место блока эмблемы ЗАГРУЗКИ, %1 байт, меньше его заголовка в %2 байт</translation>
    </message>
    <message>
        <source>the menu chunk's room of %1 bytes cannot hold its %2-byte header</source>
        <translation>место блока эмблемы МЕНЮ, %1 байт, меньше его заголовка в %2 байт</translation>
    </message>
    <message>
        <source>the radio chunk's room of %1 bytes cannot hold its %2-byte header</source>
        <translation>место блока эмблемы РАДИО, %1 байт, меньше его заголовка в %2 байт</translation>
    </message>
    <message>
        <source>the boot chunk's data_length of %1 bytes ends inside its header</source>
        <translation>длина данных блока эмблемы ЗАГРУЗКИ, %1 байт, кончается внутри его заголовка</translation>
    </message>
    <message>
        <source>the menu chunk's data_length of %1 bytes ends inside its header</source>
        <translation>длина данных блока эмблемы МЕНЮ, %1 байт, кончается внутри его заголовка</translation>
    </message>
    <message>
        <source>the radio chunk's data_length of %1 bytes ends inside its header</source>
        <translation>длина данных блока эмблемы РАДИО, %1 байт, кончается внутри его заголовка</translation>
    </message>
    <message>
        <source>the boot chunk's data_length does not fit its room</source>
        <translation>длина данных блока эмблемы ЗАГРУЗКИ больше его места</translation>
    </message>
    <message>
        <source>the menu chunk's data_length does not fit its room</source>
        <translation>длина данных блока эмблемы МЕНЮ больше его места</translation>
    </message>
    <message>
        <source>the radio chunk's data_length does not fit its room</source>
        <translation>длина данных блока эмблемы РАДИО больше его места</translation>
    </message>
    <message>
        <source>the image has no boot logo chunk</source>
        <translation>в образе нет блока эмблемы ЗАГРУЗКИ</translation>
    </message>
    <message>
        <source>the image has no menu logo chunk</source>
        <translation>в образе нет блока эмблемы МЕНЮ</translation>
    </message>
    <message>
        <source>the image has no radio logo chunk</source>
        <translation>в образе нет блока эмблемы РАДИО</translation>
    </message>
    <message>
        <source>the chunk's room runs past the end of the image</source>
        <translation>место блока выходит за конец образа</translation>
    </message>
    <message>
        <source>the version text is longer than %1 bytes</source>
        <translation>текст версии длиннее %1 байт</translation>
    </message>
    <message>
        <source>the image is shorter than a chunk header</source>
        <translation>образ короче заголовка блока</translation>
    </message>
    <message>
        <source>the first chunk's room of %1 bytes cannot hold the version text at bytes %2 to %3</source>
        <translation>место первого блока, %1 байт, не вмещает текст версии в байтах с %2 по %3</translation>
    </message>
    <message>
        <source>the encoded stream does not decode: %1</source>
        <translation>закодированный поток не декодируется: %1</translation>
    </message>
    <message>
        <source>the new image did not read back as meant: %1</source>
        <translation>новый образ читается не так, как был записан: %1</translation>
    </message>
    <message>
        <source>a byte outside the changed chunks cannot be read</source>
        <translation>байт вне изменённых блоков не читается</translation>
    </message>
    <message>
        <source>a byte outside the changed chunks differs</source>
        <translation>байт вне изменённых блоков отличается</translation>
    </message>
    <message>
        <source>the boot logo chunk at offset %1 does not hold exactly its new payload</source>
        <translation>блок эмблемы ЗАГРУЗКИ по смещению %1 содержит не в точности новые данные</translation>
    </message>
    <message>
        <source>the menu logo chunk at offset %1 does not hold exactly its new payload</source>
        <translation>блок эмблемы МЕНЮ по смещению %1 содержит не в точности новые данные</translation>
    </message>
    <message>
        <source>the radio logo chunk at offset %1 does not hold exactly its new payload</source>
        <translation>блок эмблемы РАДИО по смещению %1 содержит не в точности новые данные</translation>
    </message>
    <message>
        <source>the block data chunk at offset %1 does not hold exactly its new payload</source>
        <translation>блок данных блока по смещению %1 содержит не в точности новые данные</translation>
    </message>
    <message>
        <source>the default language chunk at offset %1 does not hold exactly its new payload</source>
        <translation>блок языка по умолчанию по смещению %1 содержит не в точности новые данные</translation>
    </message>
    <message>
        <source>the default database chunk at offset %1 does not hold exactly its new payload</source>
        <translation>блок базы каналов по смещению %1 содержит не в точности новые данные</translation>
    </message>
    <message>
        <source>its chunks lie elsewhere</source>
        <translation>его блоки лежат в других местах</translation>
    </message>
    <message>
        <source>the new image is in place, but what the other program wrote cannot be put back: %1</source>
        <translation>новый образ записан, но то, что записала другая программа, вернуть не удаётся: %1</translation>
    </message>
    <message>
        <source>its length differs</source>
        <translation>его длина другая</translation>
    </message>
    <message>
        <source>the bytes after the last chunk cannot be read</source>
        <translation>байты после последнего блока не читаются</translation>
    </message>
    <message>
        <source>the bytes after the last chunk differ</source>
        <translation>байты после последнего блока отличаются</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>неизвестная ошибка</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Файловая система доступна только для чтения</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Это каталог</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Это не каталог</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Ошибка ввода-вывода</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Файл слишком велик</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Превышена дисковая квота</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Операция не позволена</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Слишком много открытых файлов</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Не удаётся выделить память</translation>
    </message>
    <message>
        <source>Couldn't open parameter file %1</source>
        <translation>Не удалось открыть файл параметров %1</translation>
    </message>
    <message>
        <source>the boot logo written from %1 cannot be read back</source>
        <translation>эмблема ЗАГРУЗКИ, записанная из %1, не читается обратно</translation>
    </message>
    <message>
        <source>the boot logo written from %1 does not decode: %2</source>
        <translation>эмблема ЗАГРУЗКИ, записанная из %1, не декодируется: %2</translation>
    </message>
    <message>
        <source>the boot logo written from %1 decodes to %2 x %3 instead of the picture's %4 x %5</source>
        <translation>эмблема ЗАГРУЗКИ, записанная из %1, декодируется в %2 x %3, а картинка была %4 x %5</translation>
    </message>
    <message>
        <source>the menu logo written from %1 cannot be read back</source>
        <translation>эмблема МЕНЮ, записанная из %1, не читается обратно</translation>
    </message>
    <message>
        <source>the menu logo written from %1 does not decode: %2</source>
        <translation>эмблема МЕНЮ, записанная из %1, не декодируется: %2</translation>
    </message>
    <message>
        <source>the menu logo written from %1 decodes to %2 x %3 instead of the picture's %4 x %5</source>
        <translation>эмблема МЕНЮ, записанная из %1, декодируется в %2 x %3, а картинка была %4 x %5</translation>
    </message>
    <message>
        <source>the radio logo written from %1 cannot be read back</source>
        <translation>эмблема РАДИО, записанная из %1, не читается обратно</translation>
    </message>
    <message>
        <source>the radio logo written from %1 does not decode: %2</source>
        <translation>эмблема РАДИО, записанная из %1, не декодируется: %2</translation>
    </message>
    <message>
        <source>the radio logo written from %1 decodes to %2 x %3 instead of the picture's %4 x %5</source>
        <translation>эмблема РАДИО, записанная из %1, декодируется в %2 x %3, а картинка была %4 x %5</translation>
    </message>
    <message>
        <source>Invalid parameter file %1: line %2</source>
        <translation>Ошибка в файле параметров %1: строка %2</translation>
    </message>
    <message>
        <source>Couldn't open parameter file %1: %2</source>
        <translation>Не удалось открыть файл параметров %1: %2</translation>
    </message>
    <message>
        <source>Couldn't open quant matrix file %1</source>
        <translation>Не удалось открыть файл матрицы квантования %1</translation>
    </message>
    <message>
        <source>Couldn't open quant matrix file %1: %2</source>
        <translation>Не удалось открыть файл матрицы квантования %1: %2</translation>
    </message>
    <message>
        <source>invalid value in quant matrix</source>
        <translation>недопустимое значение в матрице квантования</translation>
    </message>
    <message>
        <source>malloc failed</source>
        <translation>не хватает памяти</translation>
    </message>
    <message>
        <source>N must be positive</source>
        <translation>длина группы кадров должна быть больше нуля</translation>
    </message>
    <message>
        <source>M must be positive</source>
        <translation>период опорных кадров должен быть больше нуля</translation>
    </message>
    <message>
        <source>N must be an integer multiple of M</source>
        <translation>длина группы кадров должна быть кратна периоду опорных кадров</translation>
    </message>
    <message>
        <source>horizontal_size must be between %1 and %2</source>
        <translation>horizontal_size должен быть от %1 до %2</translation>
    </message>
    <message>
        <source>horizontal_size must be less than %1 (MPEG-%2)</source>
        <translation>horizontal_size должен быть меньше %1 (MPEG-%2)</translation>
    </message>
    <message>
        <source>horizontal_size must not be a multiple of %1</source>
        <translation>horizontal_size не должен быть кратен %1</translation>
    </message>
    <message>
        <source>horizontal_size must be a even (%1:%2:%3 / %4:%5:%6)</source>
        <translation>horizontal_size должен быть чётным (%1:%2:%3 / %4:%5:%6)</translation>
    </message>
    <message>
        <source>vertical_size must be between %1 and %2</source>
        <translation>vertical_size должен быть от %1 до %2</translation>
    </message>
    <message>
        <source>vertical size must be less than %1 (MPEG-%2)</source>
        <translation>размер по вертикали должен быть меньше %1 (MPEG-%2)</translation>
    </message>
    <message>
        <source>vertical size must be at most %1 (MPEG-%2)</source>
        <translation>размер по вертикали должен быть не больше %1 (MPEG-%2)</translation>
    </message>
    <message>
        <source>vertical_size must not be a multiple of %1</source>
        <translation>vertical_size не должен быть кратен %1</translation>
    </message>
    <message>
        <source>vertical_size must be a even (%1:%2:%3)</source>
        <translation>vertical_size должен быть чётным (%1:%2:%3)</translation>
    </message>
    <message>
        <source>vertical_size must be a even (field pictures)</source>
        <translation>vertical_size должен быть чётным (кадры из полей)</translation>
    </message>
    <message>
        <source>vertical_size must be a multiple of %1 (%2:%3:%4 field pictures)</source>
        <translation>vertical_size должен быть кратен %1 (кадры из полей %2:%3:%4)</translation>
    </message>
    <message>
        <source>pel_aspect_ratio must be between %1 and %2 (MPEG-%3)</source>
        <translation>pel_aspect_ratio должен быть от %1 до %2 (MPEG-%3)</translation>
    </message>
    <message>
        <source>aspect_ratio_information must be %1, %2, %3 or %4</source>
        <translation>aspect_ratio_information должен быть %1, %2, %3 или %4</translation>
    </message>
    <message>
        <source>frame_rate code must be between %1 and %2</source>
        <translation>frame_rate_code должен быть от %1 до %2</translation>
    </message>
    <message>
        <source>bit_rate must be a finite number</source>
        <translation>bit_rate должен быть конечным числом</translation>
    </message>
    <message>
        <source>bit_rate must be positive</source>
        <translation>bit_rate должен быть больше нуля</translation>
    </message>
    <message>
        <source>bit_rate must be less than %1 Gbit/s</source>
        <translation>bit_rate должен быть меньше %1 Гбит/с</translation>
    </message>
    <message>
        <source>bit_rate must be less than %1 Mbit/s (MPEG-%2)</source>
        <translation>bit_rate должен быть меньше %1 Мбит/с (MPEG-%2)</translation>
    </message>
    <message>
        <source>vbv_buffer_size must be in range %1..(%2^%3-%4)</source>
        <translation>vbv_buffer_size должен быть в пределах %1..(%2^%3-%4)</translation>
    </message>
    <message>
        <source>vbv_buffer_size must be less than %1 (MPEG-%2)</source>
        <translation>vbv_buffer_size должен быть меньше %1 (MPEG-%2)</translation>
    </message>
    <message>
        <source>chroma_format must be in range %1...%2</source>
        <translation>chroma_format должен быть в пределах %1...%2</translation>
    </message>
    <message>
        <source>video_format must be in range %1...%2</source>
        <translation>video_format должен быть в пределах %1...%2</translation>
    </message>
    <message>
        <source>color_primaries must be in range %1...%2 or %3...%4</source>
        <translation>color_primaries должен быть в пределах %1...%2 или %3...%4</translation>
    </message>
    <message>
        <source>transfer_characteristics must be in range %1...%2 or %3...%4</source>
        <translation>transfer_characteristics должен быть в пределах %1...%2 или %3...%4</translation>
    </message>
    <message>
        <source>matrix_coefficients must be in range %1...%2 or %3...%4</source>
        <translation>matrix_coefficients должен быть в пределах %1...%2 или %3...%4</translation>
    </message>
    <message>
        <source>display_horizontal_size must be in range %1...%2</source>
        <translation>display_horizontal_size должен быть в пределах %1...%2</translation>
    </message>
    <message>
        <source>display_vertical_size must be in range %1...%2</source>
        <translation>display_vertical_size должен быть в пределах %1...%2</translation>
    </message>
    <message>
        <source>intra_dc_precision must be in range %1...%2</source>
        <translation>intra_dc_precision должен быть в пределах %1...%2</translation>
    </message>
    <message>
        <source>input_format must be in range %1...%2</source>
        <translation>input_format должен быть в пределах %1...%2</translation>
    </message>
    <message>
        <source>f_code must be between %1 and %2</source>
        <translation>f_code должен быть от %1 до %2</translation>
    </message>
    <message>
        <source>f_code must be le less than %1</source>
        <translation>f_code должен быть меньше %1</translation>
    </message>
    <message>
        <source>f_code must be equal horizontally and vertically (MPEG-%1)</source>
        <translation>f_code должен быть одинаковым по горизонтали и по вертикали (MPEG-%1)</translation>
    </message>
    <message>
        <source>search window must be positive</source>
        <translation>окно поиска движения должно быть больше нуля</translation>
    </message>
    <message>
        <source>forward horizontal f_code greater than permitted in specified Level</source>
        <translation>f_code прямого предсказания по горизонтали больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>forward vertical f_code greater than permitted in specified Level</source>
        <translation>f_code прямого предсказания по вертикали больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>backward horizontal f_code greater than permitted in specified Level</source>
        <translation>f_code обратного предсказания по горизонтали больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>backward vertical f_code greater than permitted in specified Level</source>
        <translation>f_code обратного предсказания по вертикали больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>Simple Profile does not allow B pictures</source>
        <translation>простой профиль не допускает двунаправленных кадров</translation>
    </message>
    <message>
        <source>chroma format must be %1:%2:%3 or %4:%5:%6 in High Profile</source>
        <translation>в высоком профиле формат цветности должен быть %1:%2:%3 или %4:%5:%6</translation>
    </message>
    <message>
        <source>chroma format must be %1:%2:%3 in specified Profile</source>
        <translation>в заданном профиле формат цветности должен быть %1:%2:%3</translation>
    </message>
    <message>
        <source>repeat_first_first must be zero</source>
        <translation>repeat_first_field должен быть нулём</translation>
    </message>
    <message>
        <source>%1 bit DC precision only allowed in High Profile</source>
        <translation>точность постоянной составляющей в %1 бит допускается только в высоком профиле</translation>
    </message>
    <message>
        <source>Picture rate greater than permitted in specified Level</source>
        <translation>Частота кадров больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>Horizontal size is greater than permitted in specified Level</source>
        <translation>Размер по горизонтали больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>Vertical size is greater than permitted in specified Level</source>
        <translation>Размер по вертикали больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>Sample rate is greater than permitted in specified Level</source>
        <translation>Частота отсчётов больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>Bit rate is greater than permitted in specified Level</source>
        <translation>Скорость потока больше, чем допускает заданный уровень</translation>
    </message>
    <message>
        <source>vbv_buffer_size exceeds High Level limit</source>
        <translation>vbv_buffer_size превышает предел высокого уровня</translation>
    </message>
    <message>
        <source>profile must be between %1 and %2</source>
        <translation>профиль должен быть от %1 до %2</translation>
    </message>
    <message>
        <source>level must be between %1 and %2</source>
        <translation>уровень должен быть от %1 до %2</translation>
    </message>
    <message>
        <source>undefined Profile</source>
        <translation>неизвестный профиль</translation>
    </message>
    <message>
        <source>This encoder currently generates no scalable bitstreams</source>
        <translation>Этот кодер пока не создаёт масштабируемых потоков</translation>
    </message>
    <message>
        <source>undefined Level</source>
        <translation>неизвестный уровень</translation>
    </message>
    <message>
        <source>undefined profile@level combination</source>
        <translation>недопустимое сочетание профиля и уровня</translation>
    </message>
</context>
</TS>
