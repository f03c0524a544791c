<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>CLogoDlg</name>
    <message>
        <source>&amp;About</source>
        <translation>&amp;О программе</translation>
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
</context>
</TS>
